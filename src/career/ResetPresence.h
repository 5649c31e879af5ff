// ResetPresence.h - whether the player's bus is inside one trigger volume, followed across a
// traffic reset. The reset lifts the bus far away and puts it back near where it was, so every
// volume it stood in sees it leave and come back, and volumes far away may see it pass. A
// trigger that must not act on those moves (a paid toll asking again, a slice unloading under
// the bus, a pay point holding a bus in mid-air) reports the bus's enters and exits here and
// acts on what settle() says once the bus is handed back: it arrived, it left, or nothing.
#pragma once

#include "career/UiController.h"
#include "platform/Physics.h"

class ResetPresence {
public:
    enum class Change { None, Arrived, Left };

    // From onTriggerEnter / onTriggerExit for the player's bus. True while the bus is in a
    // reset: the trigger does nothing now and calls settle() later.
    bool enter(eng::Collider& bus) { return note(bus, true); }
    bool exit(eng::Collider& bus) { return note(bus, false); }

    bool pending() const { return pending_; }
    // Once the reset is over: what the whole reset changed (None while it is still running).
    Change settle() {
        if (!pending_ || (bus_ && UiController::inReset(*bus_))) return Change::None;
        pending_ = false;
        bus_.reset();
        if (inside_ == before_) return Change::None;
        return inside_ ? Change::Arrived : Change::Left;
    }

private:
    bool note(eng::Collider& bus, bool in) {
        bool deferred = UiController::inReset(bus);
        if (deferred && !pending_) {
            pending_ = true;
            before_ = inside_;
            bus_ = eng::Ref<eng::Collider>(&bus);
        }
        inside_ = in;
        return deferred;
    }
    bool inside_ = false, before_ = false, pending_ = false;
    eng::Ref<eng::Collider> bus_;
};
