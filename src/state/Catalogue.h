// Catalogue.h - what the player can drive or own (brands with their buses), the terminals of
// online play, and the paint colours. Read-only content loaded from data/ at start.
//
// A brand index is a position in BusData::brands, a bus index a position in that brand's
// buses, a terminal index a position in Data::terminalInfo, a colour index a position in
// ColorSettings::vehicleColors. Images and templates are referred to by name; the scene
// content resolves the names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"

enum class RarityType { Normal = 0, Exclusive = 1, Mix = 2 };

struct Bus {
    bool isRentable = false;
    std::string busName;
    float speed = 0, acceleration = 0, control = 0, fuel = 0, integrity = 0;
    std::string skinTemplateURL;
    int price = 0;
    std::string busIcon;             // image name
    std::string offlineBusTemplate;  // drivable bus of single-player runs
    std::string onlineBusTemplate;   // drivable bus created over the network, addressed by name
    std::string showBusTemplate;     // display model of the menu and the garage
    RarityType rarityType = RarityType::Normal;
};

struct Brand {
    std::string brandName;
    float topSpeed = 0, topAcceleration = 0, topControl = 0, topFuel = 0, integrity = 0;
    std::string brandIcon;  // image name
    RarityType rarityType = RarityType::Normal;
    std::vector<Bus> buses;
};

struct BusData {
    std::vector<Brand> brands;
};

struct TerminalInfo {
    std::string terminalName;
    int sceneIndex = 0;  // build index of the scene an online run at this terminal loads
};

struct Data {
    std::vector<TerminalInfo> terminalInfo;
};

// One entry of the paint-colour table.
struct vehicleColor {
    std::string colorName;
    eng::Color mainColor;
    eng::Color reflectionColor;
};

struct ColorSettings {
    std::vector<vehicleColor> vehicleColors;  // entry 0 is the default colour
};

// Deployment values a release changes without touching code: store links, the ad SDK's key,
// the time service's address (empty: none; the stored setting "timeServiceUrl" overrides it),
// the remote configuration document read before online play (empty: none; the stored setting
// "remoteConfigUrl" overrides it).
struct DeploymentConfig {
    std::string playStoreBase, appStoreBase, playStoreUrl, appStoreUrl;
    std::string adAppKey;
    std::string timeServiceUrl;
    std::string remoteConfigUrl;
};

// The buses' fuel tank (tank.json): its size and what driving burns, the same for every bus.
struct TankTuning {
    float capacityLitres = 100;
    float litresPerKm = 5.5f;    // at full throttle
    float rollingShare = 0.8f;   // of litresPerKm, burnt per km with no throttle
    float runStartShare = 1.0f;  // of the capacity in the tank when a career run starts
};

// The game's content, loaded once. Behaviours hold the shared pointers they need.
struct GameContent {
    std::shared_ptr<const BusData> busData;
    std::shared_ptr<const Data> terminals;
    std::shared_ptr<const ColorSettings> colors;
    DeploymentConfig deployment;
    TankTuning tank;

    // Reads catalogue.json, terminals.json, colors.json, deployment.json and tank.json from `dir`. On the
    // first problem it returns false with an error naming the file and the entry; nothing is
    // then installed, so the game never runs half-loaded.
    static bool load(const std::string& dir, std::string& error);
    // The loaded content; empty catalogues before load() succeeded.
    static const GameContent& get();
    // Tests install their own content.
    static void install(GameContent c);
};
