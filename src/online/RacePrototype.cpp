// RacePrototype.cpp - the race prototype's parts.
#include "online/RacePrototype.h"

#include <charconv>

#include "online/CarCube.h"
#include "online/RaceController.h"
#include "platform/Log.h"

// Registers the scene's race parts and fills the race with cars. PlayerSpawner builds each car
// from a template and hands its CarCube to the RaceController it reaches through this instance, so
// a car spawned before the instance and its rc are set is built but not entered. The colour
// conversion stands apart from both.
eng::Ref<ControllerVEMO> ControllerVEMO::instance;

void ControllerVEMO::awake() {
    if (instance && instance.get() != this) {
        eng::destroy(this);
        return;
    }
    instance = this;
}

void ControllerVEMO::onDestroy() {
    // A duplicate destroyed by awake must not clear the registration of the first one.
    if (instance.get() == this) instance.reset();
}

void PlayerSpawner::start() {
    SpawnOtherCar();
    SpawnOtherCar();
    // Comes last because adding the player's car turns the standings on.
    SpawnPlayerCar();
}

void PlayerSpawner::SpawnOtherCar() { spawn(otherCar, otherCarSpwnPos.get(), false); }
void PlayerSpawner::SpawnPlayerCar() { spawn(playerCar, carSpawnPos.get(), true); }

void PlayerSpawner::spawn(const eng::Template& t, const eng::SceneObject* at, bool player) {
    eng::Vec3 pos = at ? at->transform().position() : eng::Vec3{};
    eng::Quat rot = at ? at->transform().rotation() : eng::Quat{};
    eng::SceneObject* car = t.build ? eng::instantiate(t, pos, rot) : nullptr;
    CarCube* cube = car ? car->getComponent<CarCube>() : nullptr;
    if (car && !cube) cube = car->getComponentInChildren<CarCube>();
    // Also reached when the template has no build function, as car is then null.
    if (!cube) {
        eng::Log::warning("PlayerSpawner: the car template has no CarCube; it is not in the race");
        return;
    }
    eng::Log::info("carcube " + cube->gameObject()->name());
    if (ControllerVEMO::instance && ControllerVEMO::instance->rc) ControllerVEMO::instance->rc->AddCar(cube, player);
}

std::string ColorConvertVemo::ColorToString(eng::Color c) {
    std::string out;
    for (float v : {c.r, c.g, c.b, c.a}) {
        // Room enough for the shortest form of any float, so the result's error code is not
        // checked.
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        if (!out.empty()) out += ',';
        out.append(buf, r.ptr);
    }
    return out;
}

eng::Color ColorConvertVemo::StringToColor(const std::string& text) {
    float v[4] = {0, 0, 0, 0};
    size_t from = 0;
    for (int i = 0; i < 4 && from <= text.size(); ++i) {
        size_t comma = text.find(',', from);
        size_t to = comma == std::string::npos ? text.size() : comma;
        // On unreadable text from_chars leaves v[i] at 0: "1,0.5" gives 1, 0.5, 0, 0. It skips no
        // spaces, so "1, 0.5" gives 0 for the second part.
        std::from_chars(text.data() + from, text.data() + to, v[i]);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return {v[0], v[1], v[2], v[3]};
}
