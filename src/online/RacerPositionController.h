// RacerPositionController.h - the results of an online run: who has finished (in the order the
// server recorded the finishes, the same on every client), short alerts as players finish or
// leave, the result panel with the reward for the local player's place, paying it once (or
// twice after a rewarded ad), and the return to the first scene when the room is left.
//
// The finishing order is the server's (Network::currentRoom()->finishes): a completion that
// reaches this client by the room-wide call is listed once the server has recorded it, so two
// clients can never both see themselves first. The local place is the server's place of the
// local player; until the server has answered the result panel shows "Reward: ..." pending.
//
// Fields a scene sets: raceController, racefinishedPanel, alert (a template with a Text on its
// root or a child), alertHolder, rewardText, rewards (places 1-3), racerNames (each inside a
// parent object hidden until it is filled). Optional: placeText (the place on the panel).
#pragma once

#include <string>
#include <vector>

#include "platform/Network.h"
#include "platform/Routine.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"

class RaceController;

class RacerPositionController : public eng::Behaviour, public eng::NetworkCallbacks {
public:
    static constexpr int kOtherPlaceReward = 200;   // fourth place and below, or alone in the room
    static constexpr float kAlertSeconds = 3.0f;

    static eng::Ref<RacerPositionController> instance;

    eng::Ref<RaceController> raceController;
    std::vector<std::string> completedRacer;  // finishers in the server's order
    eng::Ref<eng::SceneObject> racefinishedPanel;
    eng::Template alert;
    eng::Ref<eng::SceneObject> alertHolder;
    eng::Ref<eng::Text> rewardText;
    eng::Ref<eng::Text> placeText;  // optional
    int rewardToClaim = 0;
    std::vector<int> rewards;       // places 1, 2, 3
    std::vector<eng::Ref<eng::Text>> racerNames;

    // A finisher announced by the room-wide call: takes every finish the server has recorded
    // and this list does not hold yet, in the server's order.
    void AddRacer(const std::string& racer);
    void FinishRace();
    void ClaimReward();
    void ClaimDoubleReward();
    void Giving2xReward();
    void ShowAlert(const std::string& alertMsg);
    void DisableResultPanel();

    // The reward for a place (1-based) in a room of `players`: rewards[place-1] for places 1-3,
    // otherwise 200; a lone player gets 200 whatever place.
    int RewardFor(int place, int players) const;
    static std::string RewardText(int reward);  // "Reward: 05"

    int localPlace() const { return localPlace_; }   // the server's place; 0 until known
    bool finished() const { return finishing_; }
    bool claimed() const { return claimed_; }
    bool finishRefused() const { return refused_; }

    void onLeftRoom() override;
    // The connection lost in the run: an alert, a finish the server recorded is paid, and the
    // game goes back to the first scene a few seconds later.
    void onDisconnected(eng::DisconnectCause cause) override;
    void onPlayerLeftRoom(const eng::NetPlayer& player) override;
    void onFinishRecorded(const std::vector<eng::FinishArrival>& finishes) override;
    void onRequestRefused(const std::string& request, eng::RefusalCode code, const std::string& message) override;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    void racerAdded(size_t index);   // the list's change handler
    void syncFinishes();
    void settleReward();
    void pay(int amount, const char* logLine);
    eng::Routine backToMenu(float seconds);
    bool finishing_ = false;  // the local finish happened; the panel is open
    bool claimed_ = false;
    bool refused_ = false;
    int localPlace_ = 0;
};
