// A headless engine stepping physics once per frame, with helpers that build small scenes.
#pragma once

#include <string>
#include <vector>

#include "common/EngineFixture.h"
#include "platform/Physics.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"

class PhysicsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        eng::Engine::setHeadlessFrameSeconds(0.02);  // one physics step per frame
    }

    // A flat static ground whose top is at y = 0.
    eng::SceneObject* ground(float half = 200, int layer = eng::kDefaultLayer) {
        auto* g = eng::SceneObject::create("Ground");
        g->setLayer(layer);
        g->transform().setPosition({0, -0.5f, 0});
        g->addComponent<eng::BoxCollider>(eng::Vec3{2 * half, 1, 2 * half});
        return g;
    }

    eng::SceneObject* box(const std::string& name, eng::Vec3 pos, eng::Vec3 size, bool body, int layer = eng::kDefaultLayer) {
        auto* o = eng::SceneObject::create(name);
        o->setLayer(layer);
        o->transform().setPosition(pos);
        o->addComponent<eng::BoxCollider>(size);
        if (body) o->addComponent<eng::Rigidbody>();
        return o;
    }

    eng::SceneObject* trigger(const std::string& name, eng::Vec3 pos, eng::Vec3 size, int layer = eng::kDefaultLayer) {
        auto* o = eng::SceneObject::create(name);
        o->setLayer(layer);
        o->transform().setPosition(pos);
        o->addComponent<eng::BoxCollider>(size, eng::Vec3{}, true);
        return o;
    }
};

// Logs every trigger call it receives as "<who> <call> <other collider's object>@<frame>".
struct TriggerLog : eng::Behaviour {
    TriggerLog(std::vector<std::string>* out, std::string who) : out_(out), who_(std::move(who)) {}
    void onTriggerEnter(eng::Collider& c) override { note("enter", c); }
    void onTriggerStay(eng::Collider& c) override { note("stay", c); }
    void onTriggerExit(eng::Collider& c) override { note("exit", c); }
    void note(const char* call, eng::Collider& c) {
        out_->push_back(who_ + " " + call + " " + c.name() + "@" + std::to_string(eng::Time::frameCount()));
    }
    std::vector<std::string>* out_;
    std::string who_;
};

// Counts of each call in a log, for one receiver ("stop enter", ...), ignoring the frame.
inline int countCalls(const std::vector<std::string>& log, const std::string& prefix) {
    int n = 0;
    for (auto& l : log) if (l.rfind(prefix + " ", 0) == 0 || l.rfind(prefix + "@", 0) == 0) ++n;
    return n;
}
