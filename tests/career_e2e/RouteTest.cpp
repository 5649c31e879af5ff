// The streamed route with the real scenes: what the road holds (stops, junctions with lights,
// the bridge, the places kept for the road services, volumes that always overlap, lanes that run
// on across every slice), and streaming around a bus that drives out and back: the road is
// under it at every step while slices load and unload.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "CareerRunFixture.h"
#include "career/Route.h"
#include "career/TargetTrigger.h"
#include "career/ScenePartLoader.h"
#include "career/SliceLog.h"
#include "platform/Physics.h"
#include "traffic/TrafficManager.h"

using namespace eng;

namespace {

class TheRoute : public CareerRun {
protected:
    static Route* route() { return Route::instance.get(); }
    // The start slice as the run loads it, and the others at once.
    static void loadEverySlice() {
        ASSERT_TRUE(Engine::runUntil([] { return !SceneManager::isLoading("D2N Slice1"); }, 5));
        for (int i = 2; i <= 5; ++i) ASSERT_TRUE(SceneManager::loadScene("D2N Slice" + std::to_string(i), LoadSceneMode::Additive));
        Engine::runFrames(2);
    }
    // Every object of that name, active or not.
    static std::vector<SceneObject*> named(std::string_view name) {
        std::vector<SceneObject*> out;
        std::function<void(Transform&)> walk = [&](Transform& t) {
            if (t.gameObject()->name() == name) out.push_back(t.gameObject());
            for (int i = 0; i < t.childCount(); ++i) walk(*t.child(i));
        };
        detail::forEachRoot([&](SceneObject& r) { walk(r.transform()); });
        return out;
    }
    static bool insideBox(const SceneObject& o, Vec3 p) {
        auto* box = o.getComponent<BoxCollider>();
        Vec3 local = o.transform().inverseTransformPoint(p) - box->center(), half = box->size() * 0.5f;
        return std::fabs(local.x) <= half.x && std::fabs(local.y) <= half.y && std::fabs(local.z) <= half.z;
    }
};

TEST_F(TheRoute, HoldsWhatARunNeeds) {
    startRun(0);
    loadEverySlice();
    Route* r = route();
    EXPECT_GT(r->length(), 8000.0f);
    EXPECT_LT(r->length(), 12000.0f);
    EXPECT_GE(r->stops.size(), 8u);
    for (const auto& s : r->stops) EXPECT_TRUE(s.trigger) << s.name << " is in its slice " << s.slice;
    EXPECT_GE(r->junctions.size(), 3u);
    EXPECT_EQ(named("SignalPole").size(), 4 * r->junctions.size()) << "four lights at every junction";
    bool highway = false;
    for (const auto& s : r->sections) highway = highway || s.lanes == 2;
    EXPECT_TRUE(highway) << "two lanes each way on the highway";
    EXPECT_EQ(named("Canal Bridge").size(), 1u);

    // the road services' places: marked in their slices, and nothing built over them
    std::map<Route::PlaceKind, int> kinds;
    std::vector<SceneObject*> solids = named("BuildingSolid");
    ASSERT_GT(solids.size(), 200u);
    for (const auto& p : r->services) {
        SCOPED_TRACE(p.name);
        ++kinds[p.kind];
        auto marker = named(p.name);
        ASSERT_EQ(marker.size(), 1u);
        EXPECT_EQ(marker[0]->scene()->name(), p.slice);
        EXPECT_LT(distance(marker[0]->transform().position(), p.position), 0.01f);
        // the forecourt on the left of the pose (a toll plaza across the road and its approaches)
        bool toll = p.kind == Route::PlaceKind::TollPlaza;
        Quat turn = Quat::euler(0, p.yawDeg, 0);
        int blocked = 0;
        for (float x = toll ? -16.0f : -31.0f; x <= (toll ? 16.0f : -5.0f); x += 2)
            for (float z = -30; z <= 30; z += 2)
                for (SceneObject* s : solids) blocked += insideBox(*s, p.position + turn * Vec3{x, 1, z});
        EXPECT_EQ(blocked, 0) << "a building stands on the place";
        if (toll) {
            EXPECT_EQ(p.lanes, 1) << "a toll plaza spans one lane each way";
        }
    }
    EXPECT_GE(kinds[Route::PlaceKind::TollPlaza], 2);
    EXPECT_GE(kinds[Route::PlaceKind::FuelStation], 2);
    EXPECT_GE(kinds[Route::PlaceKind::Restaurant], 1);
    EXPECT_GE(kinds[Route::PlaceKind::RepairSpot], 2);

    // every point of the road is inside one or two slice volumes, never none or three
    std::vector<SceneObject*> volumes;
    for (int i = 1; i <= 5; ++i) volumes.push_back(named("D2N Slice" + std::to_string(i)).front());
    for (float d = 0; d <= r->length(); d += 10)
        for (bool towardEnd : {true, false}) {
            Vec3 p = r->lanePoint(d, towardEnd);
            int in = 0;
            for (SceneObject* v : volumes) in += insideBox(*v, p + Vec3{0, 1, 0});
            EXPECT_TRUE(in == 1 || in == 2) << in << " volumes at " << d << " m";
        }

    // the lanes run on across every slice, both ways, terminal to terminal
    TrafficManager* tm = TrafficManager::instance.get();
    ASSERT_NE(tm, nullptr);
    for (bool towardEnd : {true, false}) {
        SCOPED_TRACE(towardEnd ? "toward Narayanganj" : "toward Dhaka");
        float from = towardEnd ? 80.0f : r->length() - 80;
        auto lp = tm->graph().nearest(r->lanePoint(from, towardEnd), r->directionAt(from) * (towardEnd ? 1.0f : -1.0f));
        ASSERT_TRUE(lp);
        std::set<traffic::LaneId> seen;
        float farthest = from;
        for (traffic::LaneId l = lp.lane; l != traffic::kNoLane && seen.insert(l).second; l = tm->graph().lane(l).straight) {
            float end = r->project(tm->graph().lane(l).points.back());
            farthest = towardEnd ? std::max(farthest, end) : std::min(farthest, end);
        }
        EXPECT_NEAR(farthest, towardEnd ? r->length() : 0.0f, 5.0f);
    }
}

// Out along the run's lane at 40 m/s, past three slices, and back again: at every frame there
// is solid road under the bus, and the slices come and go in the order the bus meets them.
TEST_F(TheRoute, StreamsAroundABusThatDrivesOutAndBack) {
    startRun(1, 0);  // City Service from Dhaka
    Route* r = route();
    VehicleController* bus = VehicleSystem::activePlayerVehicle();
    bus->rigidbody()->setIsKinematic(true);
    int missing = 0;
    auto ride = [&](float from, float to) {
        float dir = to > from ? 1.0f : -1.0f;
        for (float d = from; dir * (to - d) > 0; d += dir * 40.0f / 60.0f) {
            Vec3 p = r->lanePoint(d, true) + Vec3{0, 0.3f, 0};
            bus->transform().setPosition(p);
            bus->transform().setRotation(Quat::lookRotation(r->directionAt(d) * dir));
            Engine::step();
            auto hit = Physics::raycast(p + Vec3{0, 2, 0}, {0, -1, 0}, 6, layerBit(kDefaultLayer));
            if (!hit) ++missing;
        }
    };
    // served on the way out (as its third boarding would): it comes back served with its slice
    ASSERT_TRUE(Engine::runUntil([&] { return bool(r->stops.front().trigger); }, 5));
    r->stops.front().trigger->used = true;
    ride(48, 4450);
    ride(4450, 800);
    EXPECT_EQ(missing, 0) << "frames without road under the bus";
    EXPECT_EQ(SliceLog::loads(), (std::vector<std::string>{"D2N Slice1", "D2N Slice2", "D2N Slice3", "D2N Slice2", "D2N Slice1"}));
    EXPECT_EQ(SliceLog::unloads(), (std::vector<std::string>{"D2N Slice1", "D2N Slice2", "D2N Slice3", "D2N Slice2"}));
    Engine::runFrames(40);
    EXPECT_NE(SceneManager::sceneByName("D2N Slice1"), nullptr);
    EXPECT_EQ(SceneManager::sceneByName("D2N Slice2"), nullptr);
    EXPECT_EQ(SceneManager::sceneByName("D2N Slice3"), nullptr);
    TargetTrigger* again = route()->stops.front().trigger.get();
    ASSERT_NE(again, nullptr) << "the stops of a reloaded slice are bound again";
    EXPECT_TRUE(again->used);
    EXPECT_FALSE(again->getComponent<BoxCollider>()->enabled()) << "a served stop never reacts again";
    EXPECT_TRUE(route()->stops.front().served);
}

}  // namespace
