/*
 * Compares real frame time with the display's interval and steps the quality level once enough
 * slow or fast time has piled up. Each judged frame feeds two running totals; setLevel() clears
 * both and starts a settling pause, so a new level is judged on its own frames only.
 */
#include "ui/AutoQuality.h"

#include <algorithm>

#include "platform/Log.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "ui/SettingsView.h"

using namespace eng;

namespace {
Ref<AutoQuality> gInstance;
}

void AutoQuality::Enable() {
    if (AutoQuality* q = gInstance.get()) {
        q->setEnabled(true);
        return;
    }
    auto* o = SceneObject::create("AutoQuality");
    keepAcrossLoads(o);
    gInstance = o->addComponent<AutoQuality>();
}

void AutoQuality::Disable() {
    if (AutoQuality* q = gInstance.get()) q->setEnabled(false);
}

AutoQuality* AutoQuality::current() {
    AutoQuality* q = gInstance.get();
    return q && q->enabled() ? q : nullptr;
}

void AutoQuality::onEnable() {
    lastChange_ = Time::unscaledTime();
    setLevel(level_);
}

void AutoQuality::setLevel(int level) {
    level_ = std::clamp(level, 0, 3);
    QualitySettings::setQualityLevel(level_, true);
    SettingsView::ApplyResolutionFactor(SettingsView::ResolutionFactor(level_));
    slow_ = fast_ = 0;
    settle_ = kSettle;
}

void AutoQuality::update() {
    float dt = Time::unscaledDeltaTime();
    if (dt <= 0 || dt > 0.5f) return;  // a load or a stall says nothing about the steady frame
    if (settle_ > 0) {
        settle_ -= dt;
        return;
    }
    int hz = Screen::currentResolution().refreshRate;
    // At 60 Hz the interval is 16.7 ms: frames over 20.8 ms count as slow and those up to 18.3 ms
    // as fast. A frame in between restarts the fast total and drains the slow one at half its
    // length.
    float interval = 1.0f / float(hz > 0 ? hz : 60);
    double now = Time::unscaledTime();
    if (dt > interval * kSlowFactor) {
        slow_ += dt;
        fast_ = 0;
    } else {
        slow_ = std::max(0.0f, slow_ - dt * 0.5f);  // an odd quick frame does not wipe out a slow spell
        fast_ = dt <= interval * kFastFactor ? fast_ + dt : 0.0f;
    }
    if (slow_ >= kDownAfter && level_ > 0) {
        // A step down less than 3.5 s after the last step up doubles the wait for the next climb:
        // 4, 8, 16, 32, then 60 s. Nothing shortens it again while the controller lives.
        if (now - lastUp_ < kFailedUpWithin + kSettle) upWait_ = std::min(kMaxUpWait, upWait_ * 2);
        lastChange_ = now;
        ++changes_;
        Log::info("AutoQuality: frames take " + Log::fmt("%.1f", dt * 1000) + " ms; quality down to " +
                  QualitySettings::names()[size_t(level_ - 1)]);
        setLevel(level_ - 1);
    } else if (fast_ >= upWait_ && level_ < 3) {
        lastChange_ = lastUp_ = now;
        ++changes_;
        Log::info("AutoQuality: frames keep up; quality up to " + QualitySettings::names()[size_t(level_ + 1)]);
        setLevel(level_ + 1);
    }
}
