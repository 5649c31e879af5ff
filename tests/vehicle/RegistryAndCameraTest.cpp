// The registry of the player's vehicle and camera, the mobile control kind, and the camera's
// three views.
#include "vehicle/VehicleFixture.h"

using namespace eng;

// Checks how the player's bus and camera are registered, how the mobile control kind is clamped
// and where the camera stands in each view. VehicleSystem holds the active bus and camera as
// shared state: the first camera enters itself, and a bus enters through a call or its own start
// flag, after which the camera follows it. The view tests step the engine so that the camera can
// move, then compare its transform with offsets from the bus.
TEST_F(VehicleTest, RegisteringThePlayerVehicleSetsControlEngineAndCameraTarget) {
    auto* camObj = SceneObject::create("PlayerCamera");
    auto* cam = camObj->addComponent<VehicleCamera>();
    EXPECT_EQ(VehicleSystem::activePlayerCamera(), cam);  // the first camera registers itself
    auto* second = SceneObject::create("Other")->addComponent<VehicleCamera>();
    EXPECT_EQ(VehicleSystem::activePlayerCamera(), cam);
    (void)second;

    auto* bus = makeBus();
    EXPECT_EQ(VehicleSystem::activePlayerVehicle(), nullptr);
    VehicleSystem::registerPlayerVehicle(bus, false, false);
    EXPECT_EQ(VehicleSystem::activePlayerVehicle(), bus);
    EXPECT_TRUE(bus->isPlayerVehicle());
    EXPECT_FALSE(bus->canControl());
    EXPECT_FALSE(bus->engineRunning());
    EXPECT_EQ(cam->target.get(), bus);

    // Registering the same bus again is allowed and applies the flags anew, here switching control
    // and engine back on.
    VehicleSystem::registerPlayerVehicle(bus, true, true);
    EXPECT_TRUE(bus->canControl());
    EXPECT_TRUE(bus->engineRunning());

    VehicleSystem::setCameraMode(CameraMode::TopView);
    EXPECT_EQ(cam->mode, CameraMode::TopView);

    // Weak handles: a destroyed bus or camera reads as null.
    destroy(bus->gameObject());
    destroy(camObj);
    Engine::step();
    EXPECT_EQ(VehicleSystem::activePlayerVehicle(), nullptr);
    // The second camera still exists, but it is not promoted when the active one goes.
    EXPECT_EQ(VehicleSystem::activePlayerCamera(), nullptr);
    VehicleSystem::setCameraMode(CameraMode::Chase);  // no camera: nothing happens
}

TEST_F(VehicleTest, ABusPlacedInTheSceneCanRegisterItself) {
    auto* bus = makeBus();
    // Has to be set before the first step, which is when the bus acts on it.
    bus->registerAsPlayerOnStart = true;
    Engine::step();
    EXPECT_EQ(VehicleSystem::activePlayerVehicle(), bus);
    EXPECT_TRUE(bus->canControl());
}

TEST_F(VehicleTest, MobileControlKindIsClampedToTheKnownKinds) {
    struct Case { int in; MobileControl out; };
    for (Case c : {Case{0, MobileControl::Buttons}, Case{1, MobileControl::Tilt}, Case{2, MobileControl::SteeringWheel},
                   Case{3, MobileControl::Joystick}, Case{7, MobileControl::Joystick}, Case{-2, MobileControl::Buttons}}) {
        VehicleSystem::setMobileControlKind(c.in);
        EXPECT_EQ(VehicleSystem::mobileControl(), c.out) << c.in;
    }
    // The kind is shared by the whole process, so it is put back for later tests.
    VehicleSystem::setMobileControl(MobileControl::Buttons);
}

TEST_F(VehicleTest, TheCameraPlacesItselfForEachView) {
    auto* bus = makeBus({0, 0.4f, 0}, false, 90);  // heading +x
    auto* cam = SceneObject::create("Cam")->addComponent<VehicleCamera>();
    cam->setTarget(bus);
    // Gives the smoothed chase view 0.6 s (30 x 0.02) to settle.
    Engine::runFrames(30);
    Vec3 b = bus->transform().position();
    Vec3 c = cam->transform().position();
    EXPECT_NEAR(c.x, b.x - cam->chaseDistance, 0.2f);  // behind
    EXPECT_NEAR(c.y, b.y + cam->chaseHeight, 0.2f);    // above
    EXPECT_NEAR(c.z, b.z, 0.2f);
    Vec3 look = cam->transform().forward();
    EXPECT_GT(dot(look, (b - c).normalized()), 0.98f);  // looking at the bus

    cam->setMode(CameraMode::TopView);
    // One step is enough here, as the top view takes its place without smoothing.
    Engine::step();
    c = cam->transform().position();
    EXPECT_NEAR(c.y, bus->transform().position().y + cam->topHeight, 1e-3f);
    EXPECT_LT(cam->transform().forward().y, -0.99f);   // straight down
    EXPECT_GT(cam->transform().up().x, 0.99f);         // the bus heads up the screen

    cam->setMode(CameraMode::Interior);
    Engine::step();
    // The offset is in the bus's own space, so the seat turns with the bus.
    Vec3 seat = bus->transform().transformPoint(cam->interiorOffset);
    EXPECT_LT(distance(cam->transform().position(), seat), 1e-3f);
    EXPECT_GT(dot(cam->transform().forward(), bus->transform().forward()), 0.999f);

    // Interior is the last view, so cycling wraps round to Chase.
    cam->cycleMode();
    EXPECT_EQ(cam->mode, CameraMode::Chase);

    // Chase smoothing follows a moving bus without jumping; snap() jumps.
    drive(bus, throttle(1), 6);
    // The bus heads along +x, so behind it is towards -x; the 8 m bound leaves room for the
    // smoothed camera to lag.
    Vec3 behind = bus->transform().position() - Vec3{cam->chaseDistance, 0, 0};
    EXPECT_LT(distance(cam->transform().position(), behind + Vec3{0, cam->chaseHeight, 0}), 8.0f);
}
