/*
 * Turns save and settings trouble into messages shown one at a time on a single panel. update
 * polls the sources and hands each finding to post, which drops repeated keys and queues the text.
 * showNext moves the front of the queue to the screen, and Dismiss calls it again until the queue
 * is empty and the panel closes.
 */
#include "ui/PlayerNotice.h"

#include <ctime>

#include "platform/App.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "state/GameData.h"

eng::Ref<PlayerNotice> PlayerNotice::instance;

void PlayerNotice::awake() {
    if (instance && instance.get() != this) {
        eng::destroy(gameObject());
        return;
    }
    instance = this;
    eng::keepAcrossLoads(gameObject());
}

void PlayerNotice::onDestroy() {
    if (instance.get() == this) instance.reset();
}

std::string PlayerNotice::recoveredText(bool fromBackup, long long backupTime, bool keptFiles) {
    std::string kept = keptFiles ? " The damaged file is kept beside the save." : "";
    if (!fromBackup) {
        return "Your saved progress could not be read, nor its backup, so the game started afresh." +
               std::string(keptFiles ? " The damaged files are kept beside the save." : "");
    }
    std::string when = "an earlier save";
    if (backupTime > 0) {
        std::time_t t = std::time_t(backupTime);
        std::tm local{};
        // With a four-digit year the text takes 16 characters and a terminator, which fits. If the
        // conversion or formatting fails, the wording stays "an earlier save".
        char buf[32];
        if (localtime_r(&t, &local) && std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M", &local)) when = buf;
    }
    return "Your last progress could not be read. It was restored from the backup of " + when + "." + kept;
}

std::string PlayerNotice::settingsUnwritableText(const std::string& folder) {
    return "Settings cannot be saved: the folder " + folder + " cannot be written. Your changes last until the game closes.";
}

std::string PlayerNotice::progressUnwritableText(const std::string& folder) {
    return "Progress cannot be saved: the folder " + folder +
           " cannot be written. Your coins and buses are kept while the game runs.";
}

void PlayerNotice::post(const std::string& key, const std::string& message) {
    // insert reports false for a key already in the set. Keys are not removed, so update can post
    // the same lasting trouble every frame and still show it once.
    if (!posted_.insert(key).second) return;
    eng::Log::info("notice: " + message);
    queue_.push_back(message);
    if (!showing()) showNext();
}

// Without a panel this is false at all times, so post then passes each message straight through
// showNext instead of leaving it queued.
bool PlayerNotice::showing() const { return panel && panel->activeSelf(); }

const std::string& PlayerNotice::shownText() const { return shown_; }

void PlayerNotice::showNext() {
    if (queue_.empty()) {
        shown_.clear();
        if (panel) panel->setActive(false);
        return;
    }
    shown_ = std::move(queue_.front());
    queue_.pop_front();
    if (text) text->setText(shown_);
    if (panel) panel->setActive(true);
}

void PlayerNotice::Dismiss() { showNext(); }

void PlayerNotice::update() {
    if (GameData::recovery.pending) {
        GameData::recovery.pending = false;
        const auto& r = GameData::recovery;
        post("save-recovered", recoveredText(r.fromBackup, r.backupTime, !r.kept.empty()));
    }
    if (eng::Settings::writeFailing()) post("settings-unwritable", settingsUnwritableText(eng::App::configPath()));
    if (GameData::saveFailing()) post("save-unwritable", progressUnwritableText(eng::App::persistentDataPath()));
}
