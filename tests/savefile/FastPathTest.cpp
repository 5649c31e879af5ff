// The reader's fast path for streams in the writer's own layout: it must read every stream the
// writer makes, give exactly the graph the general parser gives (fields, list capacities and
// versions, which records are shared), and give way to the general parser on anything else,
// including every kind of damage.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "savefile/SampleGraphs.h"
#include "state/save/Nrbf.h"
#include "state/save/NrbfCanonical.h"

namespace {

// Every field of every record, with each record numbered in order of first appearance, so
// that two graphs describe the same only if they share the same records.
class Describer {
public:
    std::string of(const UserData& u) {
        out_ << "user " << id(&u) << " coins=" << u.totalCoin << " fuel=" << u.fuel;
        if (!u.playerData) out_ << " player=null";
        else
            out_ << " player " << id(u.playerData.get()) << ' '
                 << (u.playerData->username ? samples::Hex(*u.playerData->username) : std::string("null")) << ' '
                 << u.playerData->selectedBrand << ' ' << u.playerData->selectedBus;
        if (!u.ownedVehicles) {
            out_ << " vehicles=null";
            return out_.str();
        }
        out_ << " vehicles " << id(u.ownedVehicles.get());
        head(u.ownedVehicles->vehicles);
        for (const auto& v : u.ownedVehicles->vehicles) {
            if (!v) { out_ << " [null brand]"; continue; }
            out_ << " [brand " << id(v.get()) << ' ' << v->brandIndex;
            head(v->ownedBuses);
            for (const auto& b : v->ownedBuses) {
                if (b) out_ << " bus " << id(b.get()) << ' ' << b->busIndex << '/' << b->skinIndex;
                else out_ << " null";
            }
            head(v->ownedSkins);
            for (const auto& s : v->ownedSkins) {
                if (!s) { out_ << " null"; continue; }
                out_ << " skin " << id(s.get()) << ' ' << s->busIndex;
                head(s->skins);
                out_ << ':';
                for (int x : s->skins) out_ << ' ' << x;
            }
            out_ << ']';
        }
        return out_.str();
    }

private:
    std::size_t id(const void* p) { return ids_.emplace(p, ids_.size()).first->second; }
    template <class T> void head(const NetList<T>& l) { out_ << " (" << l.Count() << '/' << l.capacity() << " v" << l.version() << ')'; }
    std::map<const void*, std::size_t> ids_;
    std::ostringstream out_;
};

std::string describe(const UserData& u) { return Describer().of(u); }

std::shared_ptr<UserData> general(std::span<const std::uint8_t> bytes) {
    NrbfLimits limits;
    limits.fastPath = false;
    auto r = NrbfDeserialize<UserData>(bytes, limits);
    return r.ok() ? r.value : nullptr;
}

std::shared_ptr<UserData> fast(std::span<const std::uint8_t> bytes) {
    return std::static_pointer_cast<UserData>(nrbf::ReadCanonical(bytes, nrbf::kUserData, NrbfLimits{}));
}

// A random save: brands (some null), buses shared between brands or listed twice, skin lists
// of every length, lists never added to (capacity 0), no player or no name.
std::shared_ptr<UserData> randomGraph(std::mt19937& rng) {
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto u = std::make_shared<UserData>();
    u->totalCoin = int(rng());
    u->fuel = pick(100) - 50;
    if (pick(4)) u->playerData = samples::Player(pick(3) ? std::optional<std::string>(pick(2) ? "Rahim" : samples::UnicodeName()) : std::nullopt, pick(3), pick(5));
    if (!pick(10)) u->ownedVehicles = nullptr;
    if (!u->ownedVehicles) return u;
    std::vector<std::shared_ptr<OwnedBusData>> buses;
    for (int b = pick(5); b > 0; --b) {
        if (!pick(8)) { u->ownedVehicles->vehicles.Add(nullptr); continue; }
        auto brand = samples::Brand(pick(3));
        for (int k = pick(6); k > 0; --k) {
            if (!buses.empty() && !pick(4)) brand->ownedBuses.Add(buses[size_t(pick(int(buses.size())))]);
            else if (!pick(9)) brand->ownedBuses.Add(nullptr);
            else buses.push_back(samples::Bus(pick(10), pick(10))), brand->ownedBuses.Add(buses.back());
        }
        for (int k = pick(5); k > 0; --k) {
            std::vector<int> skins;
            for (int s = pick(7); s > 0; --s) skins.push_back(pick(10));
            brand->ownedSkins.Add(pick(7) ? samples::Skins(pick(10), skins) : nullptr);
        }
        u->ownedVehicles->vehicles.Add(brand);
    }
    return u;
}

}  // namespace

TEST(NrbfFastPath, ReadsEveryStreamTheWriterMakesAsTheGeneralParserDoes) {
    std::vector<std::shared_ptr<UserData>> graphs;
    for (const auto& shape : samples::ShapeNames()) graphs.push_back(samples::Shape(shape));
    std::mt19937 rng(15);
    for (int i = 0; i < 400; ++i) graphs.push_back(randomGraph(rng));
    for (size_t i = 0; i < graphs.size(); ++i) {
        SCOPED_TRACE(i);
        const auto bytes = NrbfSerialize(*graphs[i]);
        auto viaFast = fast(bytes);
        auto viaGeneral = general(bytes);
        ASSERT_TRUE(viaFast) << "the fast path gave way on the writer's own stream";
        ASSERT_TRUE(viaGeneral);
        ASSERT_EQ(describe(*viaFast), describe(*viaGeneral));
        ASSERT_EQ(describe(*viaFast), describe(*graphs[i]));
        ASSERT_EQ(NrbfSerialize(*viaFast), bytes);
    }
}

// Damage of every kind: the fast path either gives way or reads what the general parser
// reads; it never accepts a stream the general parser rejects.
TEST(NrbfFastPath, GivesWayOnAnythingElse) {
    std::mt19937 rng(1506);
    int taken = 0, declined = 0;
    for (int round = 0; round < 6000; ++round) {
        auto bytes = NrbfSerialize(*randomGraph(rng));
        switch (rng() % 4) {
            case 0: bytes.resize(rng() % bytes.size()); break;  // cut short
            case 1: bytes.push_back(std::uint8_t(rng())); break;  // a byte too many
            default:
                for (int f = 1 + int(rng() % 3); f > 0; --f) bytes[rng() % bytes.size()] ^= std::uint8_t(1u << (rng() % 8));
        }
        auto viaFast = fast(bytes);
        auto viaGeneral = general(bytes);
        if (!viaFast) { ++declined; continue; }
        ++taken;
        ASSERT_TRUE(viaGeneral) << "round " << round << ": the fast path read a stream the general parser rejects";
        ASSERT_EQ(describe(*viaFast), describe(*viaGeneral)) << "round " << round;
    }
    EXPECT_GT(taken, 50) << "damage inside int values keeps the layout";
    EXPECT_GT(declined, 3000);
    // Other root types through NrbfDeserialize still work (the fast path knows every root).
    auto brand = samples::Brand(4);
    brand->ownedBuses.Add(samples::Bus(1, 2));
    auto loaded = NrbfDeserialize<OwnedVehicles>(NrbfSerialize(*brand));
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    EXPECT_EQ(loaded.value->ownedBuses[0]->skinIndex, 2);
}
