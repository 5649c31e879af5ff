// A headless engine stepping physics once per frame, a flat road, and a bus built the way the
// game's bus templates are: a root with the controller and body, the hull collider on a child.
#pragma once

#include "common/EngineFixture.h"
#include "platform/Physics.h"
#include "platform/SceneObject.h"
#include "platform/Vehicle.h"

class VehicleTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        eng::Engine::setHeadlessFrameSeconds(0.02);  // one physics step per frame
        auto* road = eng::SceneObject::create("Road");
        road->transform().setPosition({0, -0.5f, 0});
        road->addComponent<eng::BoxCollider>(eng::Vec3{4000, 1, 4000});
    }

    eng::VehicleController* makeBus(eng::Vec3 pos = {0, 0.4f, 0}, bool sixWheels = false, float yawDeg = 0) {
        eng::VehicleController* vc = nullptr;
        eng::buildDeferred([&] {
            auto* root = eng::SceneObject::create("Bus");
            root->setLayer(eng::kLocalBusLayer);
            root->transform().setPosition(pos);
            root->transform().setEulerAngles({0, yawDeg, 0});
            auto* hull = eng::SceneObject::create("Hull", root);
            hull->setLayer(eng::kLocalBusLayer);
            hull->addComponent<eng::BoxCollider>(eng::Vec3{2.5f, 2.6f, 11}, eng::Vec3{0, 2.0f, 0});
            vc = root->addComponent<eng::VehicleController>();
            vc->wheels = eng::VehicleController::busWheels(6.0f, 2.2f, 0.5f, 0.5f, sixWheels);
        });
        return vc;
    }

    // Runs `seconds` of game time with a fixed input.
    static void drive(eng::VehicleController* vc, const eng::VehicleInput& in, float seconds) {
        vc->setInput(in);
        eng::Engine::runFrames(int(seconds / 0.02f + 0.5f));
    }
    static eng::VehicleInput throttle(float t, float steer = 0) { eng::VehicleInput in; in.throttle = t; in.steer = steer; return in; }
    static eng::VehicleInput braking(float b) { eng::VehicleInput in; in.brake = b; return in; }
};
