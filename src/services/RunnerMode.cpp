// RunnerMode.cpp - spawning the escape run's bus.
#include "services/RunnerMode.h"

#include "career/BusTemplates.h"
#include "garage/BusView.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "state/Global.h"

using namespace eng;

// Spawns one bus for the run as the scene starts. SpawnPlayer takes the rented or selected index,
// turns it into a template name through the catalogue, and instantiates that template. If the
// catalogue is empty or the template is unknown, it logs an error and `spawned` stays as it was.
void RunnerMode::start() { SpawnPlayer(); }

void RunnerMode::SpawnPlayer() {
    int index;
    if (Global::hasRented) {
        index = Global::rentedCarIndex;
        Global::hasRented = false;  // a rental lasts one run
    } else {
        index = Global::playerData ? Global::playerData->selectedBus : 0;
    }
    // A catalogue set on this object takes precedence over the game's shared one.
    const BusData* data = busData ? busData.get() : GameContent::get().busData.get();
    if (!data || data->brands.empty() || data->brands[0].buses.empty()) {
        Log::error("RunnerMode: the catalogue has no bus to spawn");
        return;
    }
    const auto& buses = data->brands[0].buses;
    // An index of 7 in a list of 5 falls back to 0, and so does a negative one, which would turn
    // into a huge value in the size_t cast below.
    if (index < 0 || index >= int(buses.size())) {
        Log::warning("RunnerMode: bus " + std::to_string(index) + " is not in the first brand; spawning its first bus");
        index = 0;
    }
    const std::string& name = buses[size_t(index)].offlineBusTemplate;
    const Template* tpl = BusTemplates::find(name);
    if (!tpl) {
        Log::error("RunnerMode: no bus template named '" + name + "'");
        return;
    }
    Vec3 at = spawnTransform ? spawnTransform->transform().position() : transform().position();
    // Without a spawn point the position comes from this object, but the rotation is the default
    // one, not this object's.
    Quat rot = spawnTransform ? spawnTransform->transform().rotation() : Quat{};
    SceneObject* bus = instantiate(*tpl, at, rot);
    // The escape's triggers know the player's vehicle by the "Player" layer.
    bus->setLayer(Physics::nameToLayer("Player"));
    if (auto* view = bus->getComponent<BusView>()) view->SetColor(Global::colorIndex);
    spawned = bus;
}
