// Catalogue.cpp - loading and validating the content files.
#include "state/Catalogue.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

using nlohmann::json;

namespace {

// Built on first use, with empty but non-null catalogues, so get() can be followed through its
// pointers before load() has run. load() and install() replace the contents of this one object.
GameContent& current() {
    static GameContent c = [] {
        GameContent g;
        g.busData = std::make_shared<BusData>();
        g.terminals = std::make_shared<Data>();
        g.colors = std::make_shared<ColorSettings>();
        return g;
    }();
    return c;
}

// Thrown inside this file only, with the entry's path ("brands[1].buses[0].price").
struct BadEntry : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns a reference into the parsed document, which must outlive it. With an empty `where` the
// message starts with a dot, as in ".adAppKey: missing"; parseFile() strips it.
const json& member(const json& obj, const char* key, const std::string& where) {
    if (!obj.is_object()) throw BadEntry(where + ": expected an object");
    auto it = obj.find(key);
    if (it == obj.end()) throw BadEntry(where + "." + key + ": missing");
    return *it;
}

// allowEmpty lets the text be "", not the key be absent: an icon name may be empty but must be
// written out.
std::string str(const json& obj, const char* key, const std::string& where, bool allowEmpty = true) {
    const json& v = member(obj, key, where);
    if (!v.is_string()) throw BadEntry(where + "." + key + ": expected a string");
    std::string s = v.get<std::string>();
    if (!allowEmpty && s.empty()) throw BadEntry(where + "." + key + ": must not be empty");
    return s;
}

float num(const json& obj, const char* key, const std::string& where, float lo, float hi) {
    const json& v = member(obj, key, where);
    if (!v.is_number()) throw BadEntry(where + "." + key + ": expected a number");
    float f = v.get<float>();
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(f >= lo && f <= hi)) throw BadEntry(where + "." + key + ": out of range");
    return f;
}

int integer(const json& obj, const char* key, const std::string& where, int lo, int hi) {
    const json& v = member(obj, key, where);
    // The library keeps 5 and 5.0 apart, so a price written as 5.0 is refused here.
    if (!v.is_number_integer()) throw BadEntry(where + "." + key + ": expected a whole number");
    // Read in 64 bits and narrowed after the range test: 3000000000 is then reported as out of
    // range instead of being cut to a wrong int.
    auto i = v.get<long long>();
    if (i < lo || i > hi) throw BadEntry(where + "." + key + ": out of range");
    return int(i);
}

bool boolean(const json& obj, const char* key, const std::string& where) {
    const json& v = member(obj, key, where);
    if (!v.is_boolean()) throw BadEntry(where + "." + key + ": expected true or false");
    return v.get<bool>();
}

// The match is exact, capitals included: "normal" is an error and does not fall back to Normal.
RarityType rarity(const json& obj, const std::string& where) {
    std::string r = str(obj, "rarityType", where);
    if (r == "Normal") return RarityType::Normal;
    if (r == "Exclusive") return RarityType::Exclusive;
    if (r == "Mix") return RarityType::Mix;
    throw BadEntry(where + ".rarityType: expected Normal, Exclusive or Mix");
}

eng::Color colour(const json& obj, const char* key, const std::string& where) {
    const json& v = member(obj, key, where);
    // Alpha has to be given as well; a list of three components is refused, not filled up.
    if (!v.is_array() || v.size() != 4) throw BadEntry(where + "." + key + ": expected [r, g, b, a]");
    float c[4];
    for (size_t i = 0; i < 4; ++i) {
        if (!v[i].is_number()) throw BadEntry(where + "." + key + ": expected numbers");
        c[i] = v[i].get<float>();
        if (!(c[i] >= 0 && c[i] <= 1)) throw BadEntry(where + "." + key + ": components run from 0 to 1");
    }
    return {c[0], c[1], c[2], c[3]};
}

const json& list(const json& obj, const char* key, const std::string& where) {
    const json& v = member(obj, key, where);
    // An empty list is an error, so data that passes has at least one entry and index 0 exists. At
    // the top level `where` is empty and no dot is put before the key.
    if (!v.is_array() || v.empty()) throw BadEntry(where + (where.empty() ? "" : ".") + key + ": expected a non-empty list");
    return v;
}

// The errors thrown here carry no path; parseFile() puts it in front. A syntax error is turned
// into BadEntry, so load() has a single type to catch.
json readJson(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw BadEntry("cannot be opened");
    std::stringstream ss;
    ss << in.rdbuf();
    try {
        return json::parse(ss.str());
    } catch (const json::parse_error& e) {
        throw BadEntry(std::string("is not valid JSON: ") + e.what());
    }
}

// Entries are stored in file order because the rest of the game refers to brands and buses by
// position; reordering the file changes what an index means. The first bad entry throws, and the
// half-built data goes with it.
std::shared_ptr<BusData> parseCatalogue(const json& root) {
    auto data = std::make_shared<BusData>();
    const json& brands = list(root, "brands", "");
    for (size_t b = 0; b < brands.size(); ++b) {
        std::string w = "brands[" + std::to_string(b) + "]";
        const json& jb = brands[b];
        Brand brand;
        brand.brandName = str(jb, "brandName", w, false);
        // A brand's figures must be at least 0.001, so none can be zero, while the figures of a
        // single bus below may be 0.
        brand.topSpeed = num(jb, "topSpeed", w, 0.001f, 1e6f);
        brand.topAcceleration = num(jb, "topAcceleration", w, 0.001f, 1e6f);
        brand.topControl = num(jb, "topControl", w, 0.001f, 1e6f);
        brand.topFuel = num(jb, "topFuel", w, 0.001f, 1e6f);
        brand.integrity = num(jb, "integrity", w, 0.001f, 1e6f);
        brand.brandIcon = str(jb, "brandIcon", w);
        brand.rarityType = rarity(jb, w);
        const json& buses = list(jb, "buses", w);
        for (size_t i = 0; i < buses.size(); ++i) {
            std::string wb = w + ".buses[" + std::to_string(i) + "]";
            const json& j = buses[i];
            Bus bus;
            bus.isRentable = boolean(j, "isRentable", wb);
            bus.busName = str(j, "busName", wb, false);
            bus.speed = num(j, "speed", wb, 0, 1e6f);
            bus.acceleration = num(j, "acceleration", wb, 0, 1e6f);
            bus.control = num(j, "control", wb, 0, 1e6f);
            bus.fuel = num(j, "fuel", wb, 0, 1e6f);
            bus.integrity = num(j, "integrity", wb, 0, 1e6f);
            bus.skinTemplateURL = str(j, "skinTemplateURL", wb);
            // rfind(prefix, 0) looks at position 0 only, so it tests whether the text starts with
            // the prefix. An empty link is accepted.
            if (!bus.skinTemplateURL.empty() && bus.skinTemplateURL.rfind("https://", 0) != 0 &&
                bus.skinTemplateURL.rfind("http://", 0) != 0)
                throw BadEntry(wb + ".skinTemplateURL: must be an http or https link");
            // The upper limit stays below the largest 32-bit int, 2147483647, so each accepted
            // price fits in Bus::price.
            bus.price = integer(j, "price", wb, 0, 2000000000);
            bus.busIcon = str(j, "busIcon", wb);
            bus.offlineBusTemplate = str(j, "offlineBusTemplate", wb, false);
            bus.onlineBusTemplate = str(j, "onlineBusTemplate", wb, false);
            bus.showBusTemplate = str(j, "showBusTemplate", wb, false);
            // The one key of a bus that may be left out. If it is there, it must be valid; a
            // misspelt value is an error and not Normal.
            bus.rarityType = j.contains("rarityType") ? rarity(j, wb) : RarityType::Normal;
            brand.buses.push_back(std::move(bus));
        }
        data->brands.push_back(std::move(brand));
    }
    return data;
}

// Names are not compared with each other, so two terminals may share one; an entry is told by its
// position.
std::shared_ptr<Data> parseTerminals(const json& root) {
    auto data = std::make_shared<Data>();
    const json& items = list(root, "terminalInfo", "");
    for (size_t i = 0; i < items.size(); ++i) {
        std::string w = "terminalInfo[" + std::to_string(i) + "]";
        TerminalInfo t;
        t.terminalName = str(items[i], "terminalName", w, false);
        t.sceneIndex = integer(items[i], "sceneIndex", w, 0, 1000);
        data->terminalInfo.push_back(std::move(t));
    }
    return data;
}

// Entry 0 is the default colour, and list() refuses an empty table, so a loaded file has a
// default.
std::shared_ptr<ColorSettings> parseColors(const json& root) {
    auto data = std::make_shared<ColorSettings>();
    const json& items = list(root, "vehicleColors", "");
    for (size_t i = 0; i < items.size(); ++i) {
        std::string w = "vehicleColors[" + std::to_string(i) + "]";
        vehicleColor c;
        c.colorName = str(items[i], "colorName", w, false);
        c.mainColor = colour(items[i], "mainColor", w);
        c.reflectionColor = colour(items[i], "reflectionColor", w);
        data->vehicleColors.push_back(std::move(c));
    }
    return data;
}

DeploymentConfig parseDeployment(const json& root) {
    DeploymentConfig d;
    // For values that must be present, non-empty and https; plain http is refused here, unlike in
    // optionalLink below.
    auto link = [&](const char* key) {
        std::string s = str(root, key, "", false);
        if (s.rfind("https://", 0) != 0) throw BadEntry(std::string(key) + ": must be an https link");
        return s;
    };
    d.playStoreBase = link("playStoreBase");
    d.appStoreBase = link("appStoreBase");
    d.playStoreUrl = link("playStoreUrl");
    d.appStoreUrl = link("appStoreUrl");
    d.adAppKey = str(root, "adAppKey", "", false);
    // addresses the game fetches from: http or https, or empty for none
    auto optionalLink = [&](const char* key) -> std::string {
        // A key left out gives the same result as an empty one. A key that is present must still
        // be a string.
        if (!root.contains(key)) return {};
        std::string u = str(root, key, "");
        if (!u.empty() && u.rfind("https://", 0) != 0 && u.rfind("http://", 0) != 0)
            throw BadEntry(std::string(key) + ": must be an http or https address, or empty");
        return u;
    };
    d.timeServiceUrl = optionalLink("timeServiceUrl");
    d.remoteConfigUrl = optionalLink("remoteConfigUrl");
    return d;
}

// All four keys must be in the file: the defaults in TankTuning do not fill a gap. The capacity is
// at least 1, so it cannot be zero, and the two shares are fractions from 0 to 1.
TankTuning parseTank(const json& root) {
    TankTuning t;
    t.capacityLitres = num(root, "capacityLitres", "", 1, 10000);
    t.litresPerKm = num(root, "litresPerKm", "", 0, 1000);
    t.rollingShare = num(root, "rollingShare", "", 0, 1);
    t.runStartShare = num(root, "runStartShare", "", 0, 1);
    return t;
}

template <class F>
auto parseFile(const std::string& dir, const char* name, F parse) {
    // Runs one parser on one file and returns whatever type that parser yields, a shared pointer
    // or a plain struct. Its errors leave here with the file's path in front.
    std::string path = dir + "/" + name;
    try {
        return parse(readJson(path));
    } catch (const BadEntry& e) {
        std::string what = e.what();
        // Top-level keys are checked with an empty `where`, so ".capacityLitres: missing" loses
        // its dot here and reads "capacityLitres: missing" after the path.
        if (!what.empty() && what[0] == '.') what = what.substr(1);
        throw BadEntry(path + ": " + what);
    } catch (const json::exception& e) {
        // Other errors of the JSON library become BadEntry as well, because load() catches nothing
        // else from the parsers.
        throw BadEntry(path + ": " + e.what());
    }
}

}  // namespace

bool GameContent::load(const std::string& dir, std::string& error) {
    try {
        // Everything is gathered in a local object. If the fourth file fails, the three already
        // read are dropped and the content installed before stays in place.
        GameContent c;
        c.busData = parseFile(dir, "catalogue.json", parseCatalogue);
        c.terminals = parseFile(dir, "terminals.json", parseTerminals);
        c.colors = parseFile(dir, "colors.json", parseColors);
        c.deployment = parseFile(dir, "deployment.json", parseDeployment);
        c.tank = parseFile(dir, "tank.json", parseTank);
        // Reached only when all five files have passed. Whoever holds a shared pointer from
        // earlier content keeps that old catalogue alive and does not see the new one.
        current() = std::move(c);
        return true;
    } catch (const BadEntry& e) {
        error = e.what();
        return false;
    }
}

// The reference stays valid, but what it shows changes with the next load() or install().
const GameContent& GameContent::get() { return current(); }
// Takes the content as given: none of the range or presence checks above are run on it.
void GameContent::install(GameContent c) { current() = std::move(c); }
