// BusLamps.h - a bus's head and tail lamps: they glow at night, and the tail lamps also while
// the bus brakes.
//
// The lamps are two material slots of the body's renderer; glowing switches the "_EMISSION"
// keyword on the renderer's own copies of those slots, so other buses keep theirs. Display
// models stay unlit; a drivable bus follows the run's time of day (Global::dayNightMode) when
// it starts.
#pragma once

#include "platform/Render.h"
#include "platform/SceneObject.h"

class BusLamps : public eng::Behaviour {
public:
    // Set on the bus template.
    eng::Ref<eng::MeshRenderer> lamps;  // the body's renderer
    int headSlot = 3, tailSlot = 4;     // the lamp slots among its materials
    bool followTimeOfDay = false;       // light up at start when the run is by night

    void SetLit(bool on);               // head and tail lamps
    bool isLit() const { return lit_; }
    bool isBraking() const { return braking_; }

    void start() override;
    void update() override;             // brake lights from the vehicle's last input

private:
    void glow(int slot, bool on);
    bool lit_ = false, braking_ = false;
};
