// Regions.cpp - the game's regions, named by the service's table.
#include "online/Regions.h"

#include "platform/Network.h"

namespace regions {

namespace {
// Translates between the game's region values and the service's table, searching
// Network::regions() on each call. name, code and display share entry, which matches the value
// field rather than the position.
const eng::NetRegion* entry(Regions r) {
    int v = int(r);
    for (const eng::NetRegion& n : eng::Network::regions())
        if (n.value == v) return &n;
    return nullptr;
}
}  // namespace

std::string name(Regions r) {
    const eng::NetRegion* n = entry(r);
    return n ? n->name : std::string();
}

std::string code(Regions r) {
    const eng::NetRegion* n = entry(r);
    return n ? n->code : std::string();
}

std::string display(Regions r) {
    const eng::NetRegion* n = entry(r);
    return n ? n->display : std::string();
}

bool fromCode(const std::string& c, Regions& out) {
    // A matching code whose value lies outside 0 to 13 is passed over; on failure out is left
    // untouched.
    for (const eng::NetRegion& n : eng::Network::regions())
        if (n.code == c && n.value >= 0 && n.value < kCount) {
            out = Regions(n.value);
            return true;
        }
    return false;
}

}  // namespace regions
