// ChatManager.cpp - the run's chat.
#include "online/ChatManager.h"

#include "platform/Log.h"

using eng::Network;

// Sends the typed line to the room as a remote call and shows the lines that arrive. awake
// registers the handler on the object's network view and must run before a call can be handled.
// SendMessageRPC adds no line itself: the handler unpacks nickname, actor number and text, in the
// order they were sent, and passes them to SendTextMessage, which lets ChatView fill a new line.
void ChatManager::awake() {
    eng::NetworkView* view = getComponent<eng::NetworkView>();
    if (!view) view = gameObject()->addComponent<eng::NetworkView>();
    if (view->viewId() == 0) view->setViewId(kViewId);
    view->registerRpc("SendTextMessage", [this](const eng::NetArgs& args, const eng::RpcInfo&) {
        std::string nick, msg;
        int32_t actor = 0;
        if (!eng::netArg(args, 0, nick) || !eng::netArg(args, 1, actor) || !eng::netArg(args, 2, msg)) {
            eng::Log::warning("a chat message came without its sender or text; it is not shown");
            return;
        }
        SendTextMessage(nick, actor, msg);
    });
}

void ChatManager::SendMessageRPC() {
    std::string text = chatTextIF ? chatTextIF->text() : std::string();
    // A missing input field also ends here, as its text is empty, so `chatTextIF` is not null
    // further down.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        eng::Log::info("Can't send empty messages!");
        return;
    }
    const eng::NetPlayer* me = Network::localPlayer();
    eng::NetworkView* view = getComponent<eng::NetworkView>();
    if (!view || !view->rpc("SendTextMessage", eng::RpcTarget::All,
                            {Network::nickName(), int32_t(me ? me->actorNumber : 0), text})) {
        // The input is left as typed, so the player can send it again.
        eng::Log::warning("the chat message could not be sent (not in a room)");
        return;
    }
    chatTextIF->clear();
}

// `localPlayer` holds the sender's actor number.
void ChatManager::SendTextMessage(const std::string& nickname, int localPlayer, const std::string& msg) {
    if (!chatView.build || !chatHolder) return;
    // the oldest lines go first, so the chat stays on its panel
    eng::Transform& holder = chatHolder->transform();
    if (holder.childCount() >= int(kMaxLines)) eng::destroy(holder.child(0)->gameObject());
    eng::SceneObject* line = eng::instantiate(chatView, {}, {}, chatHolder.get());
    if (ChatView* v = line ? line->getComponent<ChatView>() : nullptr) v->SetUp(nickname, msg, localPlayer);
}

void ChatView::SetUp(const std::string& sender, const std::string& msg, int userID) {
    const eng::NetPlayer* me = Network::localPlayer();
    if (nameText) {
        nameText->setText(sender);
        // Without a local player, every line gets the remote colour.
        nameText->color = me && userID == me->actorNumber ? localSender : remoteSender;
    }
    if (msgTxt) msgTxt->setText(msg);
}
