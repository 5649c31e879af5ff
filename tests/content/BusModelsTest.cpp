// The catalogue's bus models: one of its own per bus, with the doors, wheels, paint slot and
// lamps the game relies on, and the catalogue's icons drawn from them.
#include <gtest/gtest.h>

#include <set>

#include "career/BusSystem.h"
#include "career/BusTemplates.h"
#include "common/EngineFixture.h"
#include "common/GlobalState.h"
#include "content/BusModels.h"
#include "content/Scenes.h"
#include "garage/BusLamps.h"
#include "garage/BusModelView.h"
#include "garage/BusView.h"
#include "garage/CatalogueIcons.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Vehicle.h"
#include "state/Catalogue.h"
#include "state/Global.h"

using namespace eng;

namespace {
// Builds the catalogue's buses from their templates in a headless engine and checks meshes,
// wheels, doors, paint, lamps and icons against the content data. Setup starts the engine, loads
// the shipped content and only then registers the templates, which the tests look up by the names
// the catalogue gives. Teardown shuts the engine down first and then clears the templates, the
// icons and the global state, which are held outside the fixture and would otherwise reach the
// next test.
class BusModels : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string error;
        ASSERT_TRUE(GameContent::load(std::string(BUSGAME_TEST_SOURCE_DIR) + "/data", error)) << error;
        BusTemplates::clear();
        content::registerBusTemplates();
    }
    void TearDown() override {
        EngineTest::TearDown();
        BusTemplates::clear();
        CatalogueIcons::clear();
        resetGlobal();
    }
    static SceneObject* make(const std::string& name, Vec3 at = {}) {
        const Template* t = BusTemplates::find(name);
        // An unknown name fails the test without ending it, and the caller gets null, so callers
        // that go on to use the bus depend on the name being registered.
        EXPECT_NE(t, nullptr) << name;
        return t ? instantiate(*t, at, {}) : nullptr;
    }
    static MeshRenderer* body(SceneObject* bus) { return bus->transform().find("Body")->gameObject()->getComponent<MeshRenderer>(); }
    static int wheels(SceneObject* bus) {
        // Counts up from Wheel0 and stops at the first number that is missing, so wheels have to
        // be numbered without gaps: Wheel0, Wheel1 and Wheel3 would give 2.
        int n = 0;
        while (bus->transform().find("Wheel" + std::to_string(n))) ++n;
        return n;
    }
};
}  // namespace

TEST_F(BusModels, EveryCatalogueBusHasAModelOfItsOwnWithItsDoorsAndWheels) {
    std::set<const Mesh*> bodies;
    for (const Brand& brand : GameContent::get().busData->brands)
        for (const Bus& bus : brand.buses) {
            SCOPED_TRACE(bus.busName);
            content::BusLook look = content::lookFor(bus.offlineBusTemplate);
            SceneObject* shown = make(bus.showBusTemplate);
            SceneObject* driven = make(bus.offlineBusTemplate, {0, 0, 40});
            ASSERT_TRUE(shown && driven);
            // Meshes are told apart by address. The buses stay alive for the whole test, so an
            // address cannot be used again by a later mesh and spoil the count at the end.
            bodies.insert(body(shown)->mesh().get());
            EXPECT_EQ(body(shown)->mesh(), body(driven)->mesh()) << "the stand and the road show the same model";
            EXPECT_EQ(body(shown)->materialCount(), 5);
            EXPECT_EQ(wheels(shown), look.sixWheels ? 6 : 4);
            EXPECT_NE(shown->getComponent<BusModelView>(), nullptr);

            auto* vehicle = driven->getComponent<VehicleController>();
            // Ends the test when the controller's list and the numbered wheel nodes differ in
            // length, since the checks on single wheels would then say little.
            ASSERT_EQ(int(vehicle->wheels.size()), wheels(driven));
            for (const WheelSetup& w : vehicle->wheels) EXPECT_TRUE(w.visual) << "the controller turns every wheel";
            EXPECT_TRUE(driven->transform().find("DoorFront"));
            bool middle = driven->transform().find("DoorRear") != nullptr;
            EXPECT_EQ(middle, look.middleDoor);
            EXPECT_EQ(driven->getComponent<BusSystem>()->haveSideDoor, middle) << "the side door opens where there is one";
            EXPECT_EQ(driven->layer(), kLocalBusLayer);

            // painting takes the paint slot only
            driven->getComponent<BusView>()->SetColor(3);
            const vehicleColor& c = GameContent::get().colors->vehicleColors[3];
            MeshRenderer* r = body(driven);
            // One channel of each colour is enough to tell that the entry at index 3 was applied:
            // red for the main colour, green for the reflection.
            EXPECT_EQ(r->material(content::kPaintSlot)->getColor("_Color").r, c.mainColor.r);
            EXPECT_EQ(r->material(content::kPaintSlot)->getColor("_ReflectColor").g, c.reflectionColor.g);
            // With five materials this looks at slots 1 to 4. None of them may have got a material
            // of its own from the repaint.
            for (int slot = 1; slot < r->materialCount(); ++slot) EXPECT_FALSE(r->hasOwnMaterial(slot)) << slot;
        }
    // The count is exact, so a new bus with its own body in the catalogue means a new number here.
    EXPECT_EQ(bodies.size(), 10u) << "ten buses, ten bodies";
}

TEST_F(BusModels, LampsGlowByNightAndTheTailLampsWhileBraking) {
    // A lamp counts as lit when the emission keyword of its slot's material is on, so no picture
    // has to be drawn to tell.
    auto lit = [](SceneObject* bus, int slot) { return body(bus)->sharedMaterials()[size_t(slot)]->isKeywordEnabled("_EMISSION"); };
    auto* road = SceneObject::create("Road");
    road->transform().setPosition({0, -0.5f, 0});
    // The box is 1 high and centred at -0.5, which puts its top at y = 0, the height the buses are
    // placed at.
    road->addComponent<BoxCollider>(Vec3{400, 1, 400});
    const std::string name = GameContent::get().busData->brands[0].buses[0].offlineBusTemplate;

    // The first bus has to start while the mode is 0. If both buses were made before a frame ran,
    // both would read the later value 1 and there would be no day bus to compare.
    Global::dayNightMode = 0;
    SceneObject* day = make(name);
    Engine::runFrames(2);  // a bus reads the run's time of day when it starts
    Global::dayNightMode = 1;
    SceneObject* night = make(name, {20, 0, 0});
    Engine::runFrames(3);
    EXPECT_FALSE(lit(day, content::kHeadLampSlot));
    EXPECT_TRUE(lit(night, content::kHeadLampSlot));
    EXPECT_TRUE(lit(night, content::kTailLampSlot));
    EXPECT_FALSE(lit(make(GameContent::get().busData->brands[0].buses[0].showBusTemplate, {40, 0, 0}), content::kHeadLampSlot))
        << "a display model stays unlit";

    // Braking is tried on the day bus because its tail lamps are dark until then. On the night bus
    // they glow already and the brake would show no difference.
    VehicleInput brake;
    brake.brake = 1;
    day->getComponent<VehicleController>()->setInput(brake);
    Engine::runFrames(4);
    EXPECT_TRUE(lit(day, content::kTailLampSlot)) << "brake lights";
    EXPECT_FALSE(lit(day, content::kHeadLampSlot));
    day->getComponent<VehicleController>()->setInput({});
    Engine::runFrames(4);
    EXPECT_FALSE(lit(day, content::kTailLampSlot));
}

TEST_F(BusModels, TheWheelsTurnWithTheSpeedAndTheFrontOnesSteer) {
    // Frames of 0.02 s make the 20 frames below 0.4 s of settling and the 50 frames one second of
    // driving.
    Engine::setHeadlessFrameSeconds(0.02);
    auto* road = SceneObject::create("Road");
    road->transform().setPosition({0, -0.5f, 0});
    road->addComponent<BoxCollider>(Vec3{400, 1, 400});
    // The bus starts 0.6 above the road and drops onto it, so the wheel's first rotation is read
    // only after the settling frames.
    SceneObject* bus = make(GameContent::get().busData->brands[0].buses[0].offlineBusTemplate, {0, 0.6f, 0});
    auto* vehicle = bus->getComponent<VehicleController>();
    Engine::runFrames(20);
    SceneObject* rear = bus->transform().find("Wheel2")->gameObject();
    Quat before = rear->transform().rotation();
    VehicleInput in;
    in.throttle = 1;
    in.steer = 1;
    vehicle->setInput(in);
    Engine::runFrames(50);
    EXPECT_GT(vehicle->speed(), 5.0f);
    EXPECT_GT(Quat::angle(before, rear->transform().rotation()), 5.0f) << "a rear wheel has rolled";
    Quat front = bus->transform().find("Wheel0")->gameObject()->transform().rotation();
    Quat rearNow = rear->transform().rotation();
    // Rolling spins a wheel about its axle but leaves the axle's direction alone, so comparing
    // axles shows steering only. Parallel axles have a dot product of 1; below 0.99 they are more
    // than about 8 degrees apart.
    Vec3 frontAxle = front * Vec3::right(), rearAxle = rearNow * Vec3::right();
    EXPECT_LT(dot(frontAxle, rearAxle), 0.99f) << "the front wheels are turned against the rear ones";
    // Neither teardown sets the frame length, so the test puts it back itself.
    Engine::setHeadlessFrameSeconds(1.0 / 60.0);
}

TEST_F(BusModels, EveryCataloguePictureIsDrawnFromItsModel) {
    std::set<uint64_t> seen;
    // The assertion on the texture returns from this lambda only, so one missing picture does not
    // keep the others from being checked.
    auto check = [&](const std::string& name) {
        SCOPED_TRACE(name);
        TexturePtr t = CatalogueIcons::texture(name);
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(CatalogueIcons::sprite(name).empty());
        EXPECT_EQ(t->pixel(0, 0).a, 0.0f) << "a transparent background";
        int opaque = 0;
        uint64_t sum = 0;
        const auto& px = t->pixels();
        for (size_t i = 0; i < px.size(); i += 4) {
            opaque += px[i + 3] == 255;
            // Hashes the colour bytes in order, wrapping at 64 bits, so the same colours in other
            // places give another sum. A first pixel of (1, 2, 3) gives 1 + 14 + 39 = 54, and an
            // equal second one makes it 54 * 31 + 54 = 1728. Alpha is left out.
            sum = sum * 31 + px[i] + px[i + 1] * 7 + px[i + 2] * 13;
        }
        // A picture of 60 by 60 would need more than 600 fully opaque pixels.
        EXPECT_GT(opaque, t->width() * t->height() / 6) << "the bus fills a good part of it";
        EXPECT_TRUE(seen.insert(sum).second) << "a picture of its own";
    };
    for (const Brand& brand : GameContent::get().busData->brands) {
        check(brand.brandIcon);
        for (const Bus& bus : brand.buses) check(bus.busIcon);
    }
    EXPECT_TRUE(CatalogueIcons::sprite("no such icon").empty());
}
