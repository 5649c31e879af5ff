// AutoQuality.h - the "AUTO" quality choice: watches how long frames take and moves the
// quality level and the resolution factor together (LOW 0.6, MEDIUM 0.85, HIGH 0.95,
// ULTRA 1.0 of the base resolution) so that the game holds the display's frame rate.
//
// One level down when frames have taken longer than 1.25 display intervals for 1.5 s (after
// a change, the first half second is not judged: the new resolution needs a frame or two);
// one level up after frames have kept within 1.1 intervals for a while - 4 s at first, twice
// as long after each step up that had to be taken back within 3 s, at most 60 s - so a
// machine at its limit settles instead of swinging. Frames longer than half a second (a
// scene load) are not counted. Runs in real time, also while the game is paused.
//
// The controller is one object kept across scenes, made by Enable(); the settings screen
// enables it for the stored choice "VDO" = SettingsView::kAutoQuality and disables it for a
// fixed level. It starts at HIGH.
#pragma once

#include "platform/SceneObject.h"

class AutoQuality : public eng::Behaviour {
public:
    static constexpr float kSlowFactor = 1.25f, kFastFactor = 1.1f;
    static constexpr float kDownAfter = 1.5f, kSettle = 0.5f, kFirstUpWait = 4.0f, kMaxUpWait = 60.0f,
                           kFailedUpWithin = 3.0f;

    static void Enable();          // makes the controller (or wakes it), keeping its level
    static void Disable();
    static AutoQuality* current(); // the controller while enabled, else nullptr

    int level() const { return level_; }
    float upWait() const { return upWait_; }
    double lastChangeTime() const { return lastChange_; }  // real seconds
    int changes() const { return changes_; }

    void onEnable() override;  // applies its level again (a fixed level may have been used meanwhile)
    void update() override;

private:
    void setLevel(int level);
    int level_ = 2;
    float slow_ = 0, fast_ = 0, settle_ = 0;
    float upWait_ = kFirstUpWait;
    double lastChange_ = 0, lastUp_ = -1e9;
    int changes_ = 0;
};
