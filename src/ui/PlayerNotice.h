// PlayerNotice.h - tells the player about trouble outside their control: a damaged save that
// was recovered at start-up, stored settings or progress that cannot be written. Each notice
// is a card with its text and an OK button, on a canvas of its own above the game's interface;
// several notices wait their turn, and each kind is shown once per process (a folder that stays
// unwritable does not nag).
//
// One kept object for the whole process (placed with the start-up objects); a later copy
// destroys itself. Fields a scene sets: panel (what shows the notice, inactive: best its own
// canvas, so nothing is laid out while no notice is up), text (its message). Bind the card's OK
// button to Dismiss.
#pragma once

#include <deque>
#include <set>
#include <string>

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class PlayerNotice : public eng::Behaviour {
public:
    static eng::Ref<PlayerNotice> instance;

    eng::Ref<eng::SceneObject> panel;
    eng::Ref<eng::Text> text;

    // Queues `message`; a notice whose key was posted before is dropped.
    void post(const std::string& key, const std::string& message);
    void Dismiss();                       // closes the notice shown and shows the next
    bool showing() const;
    const std::string& shownText() const;

    // The texts, for the notices' sources and tests.
    static std::string recoveredText(bool fromBackup, long long backupTime, bool keptFiles);
    static std::string settingsUnwritableText(const std::string& folder);
    static std::string progressUnwritableText(const std::string& folder);

    void awake() override;
    void update() override;  // looks for new trouble and shows the next notice
    void onDestroy() override;

private:
    void showNext();
    std::deque<std::string> queue_;
    std::set<std::string> posted_;
    std::string shown_;
};
