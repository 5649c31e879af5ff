// ServerConfig.cpp - the configuration file and its checks.
#include "server/ServerConfig.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "net/Regions.h"

namespace busserver {

// An unknown code is refused before the list is consulted, so an empty list means every region
// findRegion knows, not every string a client might send.
bool ServerConfig::servesRegion(const std::string& code) const {
    if (!busnet::findRegion(code)) return false;
    return regions.empty() || std::find(regions.begin(), regions.end(), code) != regions.end();
}

namespace {
// Copies one optional key into out. A missing key counts as success and leaves out as it was,
// which is how defaults survive a partial file. Keys nobody asks for are never reported, so a
// misspelled one simply has no effect. JSON numbers convert to the field's type: 10.9 for the int
// tickHz is read as 10.
template <class T>
bool take(const nlohmann::json& j, const char* key, T& out, std::string& error) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    // get throws when the JSON type does not fit T, such as text for tickHz. Catching it here
    // turns that into a message naming the key.
    try {
        out = it->get<T>();
        return true;
    } catch (const std::exception&) {
        error = std::string("\"") + key + "\" has the wrong type";
        return false;
    }
}

// The && chain stops at the first key of the wrong type, so the error names that one; limits read
// before it have already been written to l.
bool takeLimits(const nlohmann::json& j, busnet::Limits& l, std::string& e) {
    return take(j, "nicknameChars", l.nicknameChars, e) && take(j, "roomNameChars", l.roomNameChars, e) &&
           take(j, "chatChars", l.chatChars, e) && take(j, "passwordChars", l.passwordChars, e) &&
           take(j, "methodNameBytes", l.methodNameBytes, e) && take(j, "templateNameBytes", l.templateNameBytes, e) &&
           take(j, "callTextBytes", l.callTextBytes, e) && take(j, "callArgs", l.callArgs, e) &&
           take(j, "propertyKeyBytes", l.propertyKeyBytes, e) && take(j, "propertyValueBytes", l.propertyValueBytes, e) &&
           take(j, "propertiesPerTarget", l.propertiesPerTarget, e) &&
           take(j, "propertyBytesPerTarget", l.propertyBytesPerTarget, e) && take(j, "lobbyKeys", l.lobbyKeys, e) &&
           take(j, "callsPerSecond", l.callsPerSecond, e) && take(j, "callsBurst", l.callsBurst, e) &&
           take(j, "posesPerSecond", l.posesPerSecond, e) && take(j, "posesBurst", l.posesBurst, e) &&
           take(j, "writesPerSecond", l.writesPerSecond, e) && take(j, "writesBurst", l.writesBurst, e) &&
           take(j, "objectsPerClient", l.objectsPerClient, e) && take(j, "posesPerMessage", l.posesPerMessage, e) &&
           take(j, "playersPerRoom", l.playersPerRoom, e) && take(j, "roomsPerServer", l.roomsPerServer, e) &&
           take(j, "courseCheckpoints", l.courseCheckpoints, e) && take(j, "courseLaps", l.courseLaps, e) &&
           take(j, "clientsPerServer", l.clientsPerServer, e) && take(j, "strikes", l.strikes, e) &&
           take(j, "strikeWindowMs", l.strikeWindowMs, e) && take(j, "maxPacketBytes", l.maxPacketBytes, e) &&
           take(j, "helloTimeoutMs", l.helloTimeoutMs, e) && take(j, "idleTimeoutMs", l.idleTimeoutMs, e) &&
           take(j, "peerTimeoutMinMs", l.peerTimeoutMinMs, e) && take(j, "peerTimeoutMaxMs", l.peerTimeoutMaxMs, e);
}
}  // namespace

// Writes into cfg key by key as it reads, so after a false return cfg may hold a mix of old and
// new values. Only the types, the ports and the log level are checked here; the other ranges are
// left to validateConfig.
bool loadConfigFile(const std::string& path, ServerConfig& cfg, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the configuration file " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The false argument makes parse return a discarded value on bad syntax instead of throwing. A
    // valid document that is not an object, such as an array, is refused as well, since the
    // settings are looked up by key.
    nlohmann::json j = nlohmann::json::parse(ss.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = path + " is not a JSON object";
        return false;
    }
    // The port is read into an int because a uint16_t would wrap before the range check: 70000
    // would become 4464 and pass. Starting from the current values keeps them when the keys are
    // absent.
    int port = cfg.port, httpPort = cfg.httpPort;
    std::string level;
    bool ok = take(j, "listen", cfg.listenAddress, error) && take(j, "port", port, error) &&
              take(j, "udpHosts", cfg.udpHosts, error) && take(j, "peersPerHost", cfg.peersPerHost, error) &&
              take(j, "httpPort", httpPort, error) && take(j, "configDoc", cfg.configDocPath, error) &&
              take(j, "regions", cfg.regions, error) && take(j, "gameVersions", cfg.gameVersions, error) &&
              take(j, "tickHz", cfg.tickHz, error) && take(j, "redis", cfg.redisAddress, error) &&
              take(j, "redisPassword", cfg.redisPassword, error) && take(j, "redisTtlSeconds", cfg.redisTtlSeconds, error) &&
              take(j, "redisRefreshMs", cfg.redisRefreshMs, error) && take(j, "publicAddress", cfg.publicAddress, error) &&
              take(j, "name", cfg.serverName, error) && take(j, "logLevel", level, error) &&
              take(j, "raceMaxSpeed", cfg.raceMaxSpeed, error) && take(j, "cluster", cfg.cluster, error);
    // The contains test matters: on a missing key, j["limits"] would insert a null, which the
    // object check would then reject.
    if (ok && j.contains("limits")) {
        if (!j["limits"].is_object()) {
            error = "\"limits\" must be an object";
            ok = false;
        } else {
            ok = takeLimits(j["limits"], cfg.limits, error);
        }
    }
    if (!ok) {
        error = path + ": " + error;
        return false;
    }
    // -1 is let through for httpPort alone, where it turns the HTTP endpoints off.
    if (port < 0 || port > 65535 || httpPort < -1 || httpPort > 65535) {
        error = path + ": ports lie in 0..65535";
        return false;
    }
    cfg.port = uint16_t(port);
    cfg.httpPort = httpPort;
    // An empty level, whether the key is absent or blank, keeps the level cfg already had.
    if (!level.empty() && !busnet::parseLogLevel(level, cfg.logLevel)) {
        error = path + ": \"logLevel\" is one of debug, info, warning, error";
        return false;
    }
    return true;
}

// Changes nothing and stops at the first bad value. The order counts, because some later checks do
// arithmetic on values bounded by earlier ones.
bool validateConfig(const ServerConfig& c, std::string& error) {
    for (const std::string& r : c.regions)
        if (!busnet::findRegion(r)) { error = "unknown region code \"" + r + "\""; return false; }
    if (c.udpHosts < 1 || c.udpHosts > 16) { error = "udpHosts lies in 1..16"; return false; }
    if (c.peersPerHost < 1 || c.peersPerHost > 4095) { error = "peersPerHost lies in 1..4095"; return false; }
    // The last port used is port + udpHosts - 1: from 65530, six hosts end at 65535 and pass,
    // while seven are refused. Port 0 has no fixed range to check.
    if (c.port != 0 && int(c.port) + c.udpHosts - 1 > 65535) { error = "the UDP ports run past 65535"; return false; }
    // An empty name passes, as find_first_not_of finds nothing in it. Excluding '/' keeps the
    // separator of "code/cluster" out of the cluster part.
    if (c.cluster.size() > 32 || c.cluster.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos) {
        error = "a cluster name is up to 32 lower-case letters, digits and '-'";
        return false;
    }
    if (c.tickHz < 5 || c.tickHz > 60) { error = "tickHz lies in 5..60"; return false; }
    if (c.redisTtlSeconds < 2 || c.redisTtlSeconds > 3600) { error = "redisTtlSeconds lies in 2..3600"; return false; }
    // The refresh interval must be strictly shorter than the TTL: with a TTL of 2 seconds, 1999 ms
    // is the largest accepted. The TTL is already capped at 3600, so the product fits an int.
    if (c.redisRefreshMs < 100 || c.redisRefreshMs >= c.redisTtlSeconds * 1000) {
        error = "redisRefreshMs lies between 100 and the TTL";
        return false;
    }
    // Written as a negated >= so that NaN, which fails every comparison, is refused too.
    if (!(c.raceMaxSpeed >= 0) || c.raceMaxSpeed > 1e6) { error = "raceMaxSpeed lies in 0..1000000 (metres a second)"; return false; }
    const auto& l = c.limits;
    if (l.playersPerRoom < 2 || l.playersPerRoom > 10) { error = "limits.playersPerRoom lies in 2..10"; return false; }
    // The shift binds tighter than the comparison, so the upper bound is 1048576 bytes.
    if (l.maxPacketBytes < 1024 || l.maxPacketBytes > 1 << 20) { error = "limits.maxPacketBytes lies in 1024..1048576"; return false; }
    if (l.objectsPerClient < 0 || l.objectsPerClient > 100) { error = "limits.objectsPerClient lies in 0..100"; return false; }
    if (l.strikes < 1) { error = "limits.strikes is at least 1"; return false; }
    if (l.courseCheckpoints < 1 || l.courseCheckpoints > 1000) { error = "limits.courseCheckpoints lies in 1..1000"; return false; }
    if (l.courseLaps < 1 || l.courseLaps > 100) { error = "limits.courseLaps lies in 1..100"; return false; }
    return true;
}

}  // namespace busserver
