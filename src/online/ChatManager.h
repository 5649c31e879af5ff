// ChatManager.h - the chat of an online run: the send button sends the typed line to every
// client of the room ("SendTextMessage": nickname, actor number, text; the server sets the
// first two to the real sender's), and every client adds a line under the chat holder.
//
// Fields a scene sets: chatTextIF, chatView (a template with a ChatView), chatHolder. The object
// carries a NetworkView with the fixed view id kViewId.
#pragma once

#include <string>

#include "platform/Network.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"

class ChatManager : public eng::Behaviour {
public:
    static constexpr int kViewId = 2;  // the same on every client
    static constexpr size_t kMaxLines = 8;  // older lines scroll away

    eng::Ref<eng::InputField> chatTextIF;
    eng::Template chatView;
    eng::Ref<eng::SceneObject> chatHolder;

    void SendMessageRPC();
    void SendTextMessage(const std::string& nickname, int localPlayer, const std::string& msg);

    void awake() override;
};

class ChatView : public eng::Behaviour {
public:
    eng::Ref<eng::Text> nameText, msgTxt;
    eng::Color localSender{1.0f, 0.8f, 0.2f, 1};
    eng::Color remoteSender{0.55f, 0.8f, 1.0f, 1};

    void SetUp(const std::string& sender, const std::string& msg, int userID);
};
