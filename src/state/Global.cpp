// Global.cpp — the initial values of the process-wide game state.
#include "state/Global.h"

int Global::fuel = 0;
int Global::selectedTerminal = 0;
int Global::startScene = 1;
int Global::playerIndex = -1;
int Global::selectedJobType = 0;
int Global::dayNightMode = 0;
int Global::colorIndex = 0;
// Starts as an empty record, not null: when Load finds no save it leaves this pointer alone, and
// ClaimFreeVehicles then calls Count() through it without a null check.
std::shared_ptr<VehicleData> Global::ownedVehicles = std::make_shared<VehicleData>();
std::shared_ptr<PlayerData> Global::playerData = std::make_shared<PlayerData>();
int Global::totalCoin = 0;
bool Global::isMultiplayer = false;
// SavePath joins this straight onto the data folder, so the leading slash is what separates folder
// and file name.
std::string Global::saveDirectory = "/Marrowgate.data";
std::string Global::selectedBus = "";
bool Global::hasRented = false;
int Global::rentedCarIndex = 0;
int Global::rentedBrandIndex = 0;
std::string Global::playStoreBase = kDefaultPlayStoreBase;
std::string Global::appStoreBase = kDefaultAppStoreBase;
std::string Global::playStoreUrl = kDefaultDeveloperPage;
std::string Global::appStoreUrl = kDefaultDeveloperPage;
