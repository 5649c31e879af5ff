// Puts the process-wide game state back to what a fresh process has, between tests that share
// one process.
#pragma once

#include <memory>

#include "state/Global.h"

inline void resetGlobal() {
    Global::fuel = 0;
    Global::selectedTerminal = 0;
    Global::startScene = 1;
    Global::playerIndex = -1;
    Global::selectedJobType = 0;
    Global::dayNightMode = 0;
    Global::colorIndex = 0;
    Global::ownedVehicles = std::make_shared<VehicleData>();
    Global::playerData = std::make_shared<PlayerData>();
    Global::totalCoin = 0;
    Global::isMultiplayer = false;
    Global::selectedBus.clear();
    Global::hasRented = false;
    Global::rentedCarIndex = 0;
    Global::rentedBrandIndex = 0;
}
