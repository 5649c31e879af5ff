/*
 * Keeps the lit flag and the brake state side by side, because the tail slot glows when either is
 * true and a change of one must not switch off what the other still asks for.
 */
#include "garage/BusLamps.h"

#include "platform/Vehicle.h"
#include "state/Global.h"

using namespace eng;

void BusLamps::glow(int slot, bool on) {
    MeshRenderer* r = lamps.get();
    if (!r || slot < 0 || slot >= r->materialCount()) return;
    MaterialPtr m = r->material(slot);  // this bus's own copy
    if (on) m->enableKeyword("_EMISSION");
    else m->disableKeyword("_EMISSION");
}

void BusLamps::SetLit(bool on) {
    lit_ = on;
    glow(headSlot, on);
    glow(tailSlot, on || braking_);
}

void BusLamps::start() {
    if (followTimeOfDay) SetLit(Global::dayNightMode == 1);
}

void BusLamps::update() {
    const VehicleController* v = getComponent<VehicleController>();
    // A pedal value of 0.05 or less counts as released, and so does a bus without a vehicle
    // component.
    bool braking = v && v->input().brake > 0.05f;
    if (braking == braking_) return;  // the material changes only when the state flips
    braking_ = braking;
    glow(tailSlot, lit_ || braking_);
}
