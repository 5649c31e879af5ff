// The route's dressing and the horn: the navigation arrow walking its markers, lamps that glow
// at night, re-dressed traffic, the bus's horn and reversing beep, and the free-drive car.
#include "career/CareerFixture.h"
#include "career/CompassArrow.h"
#include "career/CustomPlayer.h"
#include "career/DpSystem.h"
#include "career/TraficLight.h"
#include "career/TraficRanmonize.h"
#include "platform/Audio.h"
#include "platform/Input.h"
#include "platform/Render.h"

using namespace eng;

namespace {
// A marker under `parent`: a trigger box, tagged "Destination" unless said otherwise.
SceneObject* marker(SceneObject* parent, const std::string& name, Vec3 at, bool tagged = true) {
    auto* m = SceneObject::create(name, parent);
    if (tagged) m->setTag("Destination");
    m->transform().setPosition(at);
    // The box reaches 2 from its centre and the arrow's sphere has radius 1, so along one axis
    // they touch at a distance of up to 3. Markers in these tests stand much further apart, so the
    // arrow meets them one at a time.
    m->addComponent<BoxCollider>(Vec3{4, 4, 4}, Vec3{}, true);
    return m;
}

// The arrow on a kinematic carrier that the test moves about.
CompassArrow* arrowAt(Vec3 at, const std::vector<Ref<SceneObject>>& sceneList = {}) {
    CompassArrow* arrow = nullptr;
    buildDeferred([&] {
        auto* carrier = SceneObject::create("Carrier");
        carrier->transform().setPosition(at);
        // Kinematic, so gravity does not pull the carrier away and it stays where the test puts
        // it.
        carrier->addComponent<Rigidbody>()->setIsKinematic(true);
        // The arrow is a child of the carrier: the tests move the parent, while the arrow is free
        // to turn itself towards its target.
        auto* o = SceneObject::create("Arrow", carrier);
        o->addComponent<SphereCollider>(1.0f, Vec3{}, true);
        arrow = o->addComponent<CompassArrow>();
        // This list matters when the scene has no "Destinations" object. When there is one, its
        // children are used instead, as the first arrow test shows by starting from an empty list.
        arrow->destinationList = sceneList;
    });
    return arrow;
}

// The dot product of two unit vectors is the cosine of the angle between them: 1 means the arrow
// points straight at the target, and 0.999 is about 2.6 degrees off. It has no meaning when the
// arrow stands exactly on the target.
float pointsAt(const CompassArrow& a, const SceneObject& target) {
    Vec3 to = (target.transform().position() - a.transform().position()).normalized();
    return dot(a.transform().forward(), to);
}
}  // namespace

TEST_F(CareerTest, TheArrowWalksTheMarkersInOrder) {
    LogLines log;
    SceneObject *m0, *m1, *m2, *other;
    buildDeferred([&] {
        auto* list = SceneObject::create("Destinations");
        m0 = marker(list, "M0", {0, 0, 40});
        m1 = marker(list, "M1", {30, 0, 80});
        m2 = marker(list, "M2", {-30, 0, 120});
        // Placed on the way to M0, but without the tag and outside the "Destinations" object, so
        // it must neither enter the list nor count as reached.
        other = marker(nullptr, "NotAMarker", {0, 0, 20}, false);
    });
    // The markers are built first, so that the arrow can find "Destinations" when it starts.
    CompassArrow* arrow = arrowAt({0, 0, 0});
    frames(2);
    ASSERT_EQ(arrow->destinationList.size(), 3u);
    EXPECT_EQ(arrow->destination.get(), m0);
    EXPECT_GT(pointsAt(*arrow, *m0), 0.999f);

    arrow->transform().parent()->setPosition({0, 0, 20});  // an object without the tag: nothing
    // Several frames, not one, give physics time to report the overlap and the arrow time to react
    // to it.
    frames(4);
    EXPECT_TRUE(other->activeSelf());
    EXPECT_EQ(arrow->index, 0);
    EXPECT_EQ(arrow->destination.get(), m0);

    arrow->transform().parent()->setPosition({0, 0, 40});
    frames(4);
    EXPECT_FALSE(m0->activeSelf()) << "a reached marker is switched off";
    EXPECT_EQ(arrow->index, 1);
    EXPECT_EQ(arrow->destination.get(), m1);
    EXPECT_EQ(log.count("Next Target M1"), 1);
    EXPECT_GT(pointsAt(*arrow, *m1), 0.999f);

    for (SceneObject* m : {m1, m2}) {
        // The carrier jumps straight onto the marker. The markers have to be visited in list
        // order, because the arrow's current target moves on by one each time.
        arrow->transform().parent()->setPosition(m->transform().position());
        frames(4);
    }
    EXPECT_FALSE(m2->activeSelf());
    EXPECT_FALSE(arrow->destination) << "after the last marker there is nothing to point at";
    // One past the last valid index of a list of three, which is the state that goes with the
    // empty destination.
    EXPECT_EQ(arrow->index, 3);
}

TEST_F(CareerTest, WithoutDestinationsTheArrowUsesItsOwnListAndSaysSo) {
    LogLines log;
    std::vector<Ref<SceneObject>> own;
    // These markers have no parent and no "Destinations" object exists, so the search by name
    // fails and the list handed to the arrow is the one left to use.
    buildDeferred([&] {
        own.push_back(marker(nullptr, "A", {0, 0, 50}));
        own.push_back(marker(nullptr, "B", {0, 0, 90}));
    });
    CompassArrow* arrow = arrowAt({0, 0, 0}, own);
    frames(2);
    EXPECT_TRUE(log.contains("\"Destinations\" was not found"));
    EXPECT_EQ(arrow->destination, own[0]);
    arrow->transform().parent()->setPosition({0, 0, 50});
    frames(4);
    EXPECT_EQ(arrow->destination, own[1]);
}

TEST_F(CareerTest, EveryTraficLightGlowsInANightRunAndNoneByDay) {
    for (int night = 0; night < 2; ++night) {
        SCOPED_TRACE(night ? "night" : "day");
        // Set before the run and the lamps are built, because they take their first state from it.
        Global::dayNightMode = night;
        std::vector<TraficLight*> lamps;
        // All three lamps start from this one material. Lighting it directly would light whatever
        // else uses it, so it must stay dark even in the night pass.
        auto shared = Material::create("Lamp");
        Run r = makeRun([&](Run&) {
            for (int i = 0; i < 3; ++i) {
                auto* o = SceneObject::create("Lamp" + std::to_string(i));
                auto* lamp = o->addComponent<TraficLight>();
                lamp->body = o->addComponent<MeshRenderer>(Mesh::box(), shared);
                lamps.push_back(lamp);
            }
        });
        frames(1);
        for (TraficLight* l : lamps) {
            EXPECT_EQ(l->body->material()->isKeywordEnabled("_EMISSION"), night == 1);
            EXPECT_TRUE(l->body->hasOwnMaterial()) << "each lamp lights its own copy";
        }
        EXPECT_FALSE(shared->isKeywordEnabled("_EMISSION"));
        // Switches the first lamp to the opposite of its starting state, on by day and off by
        // night, so the two passes cover both directions of the switch.
        lamps[0]->LightsControll(night == 0);
        EXPECT_EQ(lamps[0]->body->material()->isKeywordEnabled("_EMISSION"), night == 0);
        destroy(r.gm->gameObject());
        for (TraficLight* l : lamps) destroy(l->gameObject());
        frames(1);
    }
}

TEST_F(CareerTest, ATrafficCarIsRedressedEachTimeItIsEnabled) {
    // A fixed seed makes the picks repeat from run to run, so the count of different colours below
    // does not vary by chance.
    TraficRanmonize::seed(3);
    std::vector<Color> palette;
    // Every entry has its own red value, i / 64. No two colours are equal, and red alone is enough
    // to tell them apart when they are sorted later.
    for (int i = 0; i < 64; ++i) palette.push_back({float(i) / 64.0f, 0.5f, 1.0f - float(i) / 64.0f, 1});
    auto tex = std::vector<TexturePtr>{Texture::solid(Color::red(), "A"), Texture::solid(Color::green(), "B")};
    TraficRanmonize *byColour = nullptr, *byTexture = nullptr;
    buildDeferred([&] {
        auto* car = SceneObject::create("Car");
        auto* r = car->addComponent<MeshRenderer>(Mesh::box());
        r->setSharedMaterials({Material::create("Paint"), Material::create("Trim")});
        byColour = car->addComponent<TraficRanmonize>();
        byColour->mesh = r;
        // Counts from zero, so 1 selects "Trim" and "Paint" has to keep its white.
        byColour->matNumber = 1;
        byColour->color = palette;
        auto* sign = SceneObject::create("Sign");
        byTexture = sign->addComponent<TraficRanmonize>();
        byTexture->trafic = TraficRanmonize::TraficArt::RandomTexture;
        byTexture->mesh = sign->addComponent<MeshRenderer>(Mesh::box(), Material::create("Sign"));
        byTexture->texture = tex;
    });
    MeshRenderer* r = byColour->mesh.get();
    std::vector<Color> seen;
    for (int i = 0; i < 6; ++i) {
        // The colour is noted before the car is switched off and on, so the six samples are the
        // first dressing and five later ones. The pick made by the last switch is not looked at.
        seen.push_back(r->material(1)->color());
        EXPECT_NE(std::find(palette.begin(), palette.end(), seen.back()), palette.end());
        byColour->gameObject()->setActive(false);
        byColour->gameObject()->setActive(true);
    }
    EXPECT_EQ(r->sharedMaterials()[0]->color(), Color::white()) << "only material 1 is painted";
    // std::unique drops just those repeats that stand next to each other, so equal colours must be
    // brought together first. More than 2 left means at least three different colours among six
    // samples.
    std::sort(seen.begin(), seen.end(), [](Color a, Color b) { return a.r < b.r; });
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 2) << "a pooled car comes back in other colours";
    TexturePtr t = byTexture->mesh->material()->mainTexture();
    EXPECT_TRUE(t == tex[0] || t == tex[1]);
}

TEST_F(CareerTest, TheHornAndTheReversingSoundReplaceEachOther) {
    DpSystem* dp = nullptr;
    buildDeferred([&] {
        auto* bus = SceneObject::create("Bus");
        dp = bus->addComponent<DpSystem>();
        // The source is added after the DpSystem and is not assigned to it, so the component has
        // to find it on its own object.
        bus->addComponent<AudioSource>();
    });
    frames(1);
    AudioSource* src = dp->audioSource.get();
    ASSERT_TRUE(src) << "the bus's own source, fetched before the first frame";
    struct Step { const char* what; std::function<void()> act; const char* clip; bool playing; };
    // The steps share one audio source and each starts from the state the last one left, so their
    // order matters. Stopping leaves the clip in place: after Horn(false) the source still holds
    // "reverse" but is silent. Either stop call silences whatever is playing, not just its own
    // sound.
    for (const Step& s : {Step{"reverse", [&] { dp->Revarse(true); }, "reverse", true},
                          Step{"horn replaces the reverse", [&] { dp->Horn(true); }, "horn", true},
                          Step{"reverse replaces the horn", [&] { dp->Revarse(true); }, "reverse", true},
                          Step{"stopping the horn stops what plays", [&] { dp->Horn(false); }, "reverse", false},
                          Step{"horn again", [&] { dp->HornLocal(true); }, "horn", true},
                          Step{"stopping the reverse stops the horn", [&] { dp->Revarse(false); }, "horn", false}}) {
        s.act();
        frames(1);
        EXPECT_EQ(src->clip ? src->clip->name() : "", s.clip) << s.what;
        EXPECT_EQ(src->isPlaying(), s.playing) << s.what;
        EXPECT_FLOAT_EQ(src->volume, 0.5f);
    }
    // a call for another copy of the bus is not this one's
    dp->viewId = 7;
    // The source was left silent by the last step, so silence here shows that the call for id 8
    // was ignored. The same call with the matching id 7 then starts the horn.
    dp->HornRPC(true, 8);
    EXPECT_FALSE(src->isPlaying());
    dp->HornRPC(true, 7);
    EXPECT_TRUE(src->isPlaying());
}

TEST_F(CareerTest, ThePlayersBusBeepsWhileReversingAndItsHornMovesTraffic) {
    VehicleController* vehicle = nullptr;
    AudioSource* source = nullptr;
    buildDeferred([&] {
        auto* g = SceneObject::create("Ground");
        // The ground box is 1 high, so its top is at y = 0 and the bus starts a little above it.
        g->transform().setPosition({0, -0.5f, 0});
        g->addComponent<BoxCollider>(Vec3{200, 1, 200});
        auto* bus = SceneObject::create("Bus");
        bus->setLayer(kLocalBusLayer);
        bus->transform().setPosition({0, 0.4f, 0});
        bus->addComponent<BoxCollider>(Vec3{2.5f, 2.6f, 11}, Vec3{0, 2.0f, 0});
        vehicle = bus->addComponent<VehicleController>();
        vehicle->wheels = VehicleController::busWheels();
        // Without this the drive could depend on fuel, which the test does not set up.
        vehicle->useFuel = false;
        source = bus->addComponent<AudioSource>();
        bus->addComponent<DpSystem>()->audioSource = source;
    });
    VehicleSystem::registerPlayerVehicle(vehicle, true, true);
    // Lets the bus drop and settle on its wheels first, and shows that standing still makes no
    // beep.
    runSeconds(1);
    EXPECT_FALSE(source->isPlaying());
    // The axis stays held until it is cleared near the end, so the bus is still reversing while
    // the horn sounds. That is why the beep can return when the key is released.
    Input::setAxis("Vertical", -1.0f);
    runSeconds(2);
    EXPECT_LT(vehicle->forwardSpeed(), -1.0f);
    ASSERT_TRUE(source->clip);
    EXPECT_EQ(source->clip->name(), "reverse");
    EXPECT_TRUE(source->isPlaying());
    Input::pressKey(Key::H);
    frames(2);
    EXPECT_EQ(source->clip->name(), "horn");
    EXPECT_TRUE(CustomPlayer::isHonked) << "the bus's horn raises the traffic's honk flag";
    Input::releaseKey(Key::H);
    frames(3);
    EXPECT_EQ(source->clip->name(), "reverse") << "the beep comes back after the horn";
    EXPECT_TRUE(source->isPlaying());
    // With the input gone the bus has 2 s to stop going backwards, and the beep must end with it.
    // The horn key was released earlier, so the honk flag has to be down too.
    Input::clearAxis("Vertical");
    runSeconds(2);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(CustomPlayer::isHonked);
}

TEST_F(CareerTest, TheFreeDriveCarSlidesWithTheAxesAndTwoHonksHalfASecondApartEndOneSecondAfterTheFirst) {
    CustomPlayer* car = nullptr;
    buildDeferred([&] {
        auto* o = SceneObject::create("FreeCar");
        o->addComponent<AudioSource>()->clip = AudioClips::get("horn");
        car = o->addComponent<CustomPlayer>();
    });
    frames(1);
    Input::setAxis("Horizontal", 1.0f);
    Input::setAxis("Vertical", 0.5f);
    runSeconds(1);
    Input::clearAxis("Horizontal");
    Input::clearAxis("Vertical");
    frames(1);
    Vec3 p = car->transform().position();
    // At full axis the car covers 15 units in the second, and at half axis 7.5. The tolerances
    // leave room for a frame more or less of movement.
    EXPECT_NEAR(p.x, 15.0f, 0.6f);
    EXPECT_NEAR(p.z, 7.5f, 0.3f);
    EXPECT_NEAR(p.y, 0.0f, 1e-5f);

    Input::tapKey(Key::H);
    frames(1);
    // Taken one frame after the tap, so the times below are measured from very close to the first
    // honk.
    double first = Time::time();
    EXPECT_TRUE(CustomPlayer::isHonked);
    EXPECT_TRUE(car->audioSource->isPlaying());
    Engine::runUntil([&] { return Time::time() >= first + 0.5; }, 5);
    Input::tapKey(Key::H);
    Engine::runUntil([&] { return Time::time() >= first + 0.95; }, 5);
    EXPECT_TRUE(CustomPlayer::isHonked);
    // The second honk came at 0.5 s and would last until 1.5 s if it restarted the wait. The flag
    // is up at 0.95 s and down at 1.05 s, so the first honk's wait of 1 s decides.
    Engine::runUntil([&] { return Time::time() >= first + 1.05; }, 5);
    EXPECT_FALSE(CustomPlayer::isHonked) << "the first honk's reset lowers it";
    // Goes past 1.5 s, when the second honk's own reset falls due, to show that the flag stays
    // down through it.
    Engine::runUntil([&] { return Time::time() >= first + 1.6; }, 5);
    EXPECT_FALSE(CustomPlayer::isHonked);
}
