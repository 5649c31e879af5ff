// Tweens: exact landing, callbacks, easing, the short way round, time scale, delays, killing
// and targets that go away.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Fixture.h"
#include "platform/SceneObject.h"
#include "platform/Tween.h"

using namespace eng;

namespace {
// A float owned by a component, like a canvas group's alpha.
class Fader : public Behaviour {
public:
    float alpha = 1.0f;
    // Counts the setter's calls, so a test can tell that the tween really ran before its target
    // went away.
    int writes = 0;
};
}  // namespace

using TweenTest = HeadlessTest;

TEST_F(TweenTest, EveryKindLandsExactlyOnItsTargetAndCallsBackOnce) {
    // All rows run at the same time, on their own objects, with awkward durations and the
    // curves that overshoot: the end value must still be the target to the last bit.
    struct Row {
        const char* what;
        // Starts the row's tween on the object or on the float, whichever it animates. The easing
        // is applied afterwards through the returned handle, before any frame has run.
        std::function<TweenHandle(SceneObject&, float&)> start;
        // Compares with == on purpose: a value that merely came close to the target counts as a
        // failure.
        std::function<bool(SceneObject&, float)> landed;
        Ease ease;
        float duration;
    };
    const Vec3 p{3.3f, -1.7f, 12.9f};
    std::vector<Row> rows = {
        {"move", [&](SceneObject& o, float&) { return Tween::move(o.transform(), p, 0.37f); },
         [&](SceneObject& o, float) { return o.transform().position() == p; }, Ease::OutQuad, 0.37f},
        {"moveLocal", [&](SceneObject& o, float&) { return Tween::moveLocal(o.transform(), p, 1.1f); },
         [&](SceneObject& o, float) { return o.transform().localPosition() == p; }, Ease::OutBack, 1.1f},
        {"moveY keeps x and z", [&](SceneObject& o, float&) { return Tween::moveY(o.transform(), 7.77f, 0.5f); },
         [&](SceneObject& o, float) { return o.transform().position() == Vec3{1, 7.77f, 2}; }, Ease::InOutCubic, 0.5f},
        {"rotateLocal", [&](SceneObject& o, float&) { return Tween::rotateLocal(o.transform(), {0, 0, 80}, 0.9f); },
         [&](SceneObject& o, float) { return o.transform().localRotation() == Quat::euler(0, 0, 80).normalized(); }, Ease::Linear, 0.9f},
        {"scale", [&](SceneObject& o, float&) { return Tween::scale(o.transform(), Vec3{0.3f, 0.6f, 0.9f}, 0.25f); },
         [&](SceneObject& o, float) { return o.transform().localScale() == Vec3{0.3f, 0.6f, 0.9f}; }, Ease::InOutBack, 0.25f},
        {"scaleZ keeps x and y", [&](SceneObject& o, float&) { return Tween::scaleZ(o.transform(), 4.2f, 0.6f); },
         [&](SceneObject& o, float) { return o.transform().localScale() == Vec3{1, 1, 4.2f}; }, Ease::InBack, 0.6f},
        {"to", [&](SceneObject&, float& v) { return Tween::to([&v] { return v; }, [&v](float x) { v = x; }, -0.123f, 0.7f); },
         [&](SceneObject&, float v) { return v == -0.123f; }, Ease::InQuad, 0.7f},
        {"zero duration", [&](SceneObject& o, float&) { return Tween::scale(o.transform(), 2.5f, 0.0f); },
         [&](SceneObject& o, float) { return o.transform().localScale() == Vec3{2.5f, 2.5f, 2.5f}; }, Ease::OutQuad, 0.0f},
    };
    struct Live { SceneObject* obj; float value = 0.9f; int calls = 0; TweenHandle h; };
    // Each entry is held by pointer because the callbacks keep its address, and the "to" row also
    // keeps a reference to its float. Stored directly in the vector, entries would move when it
    // grows and leave those addresses dangling.
    std::vector<std::unique_ptr<Live>> live;
    for (auto& r : rows) {
        auto l = std::make_unique<Live>();
        l->obj = SceneObject::create(r.what);
        // A distinct starting point lets the moveY row prove that it leaves x = 1 and z = 2 alone.
        l->obj->transform().setPosition({1, 2, 2});
        Live* raw = l.get();
        l->h = r.start(*l->obj, l->value).setEase(r.ease).onComplete([raw] { raw->calls++; });
        live.push_back(std::move(l));
    }
    // Longer than the slowest row, which takes 1.1 s, so every tween has finished before the
    // checks.
    run(1.2);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(rows[i].landed(*live[i]->obj, live[i]->value)) << rows[i].what;
        // Holds for the zero-duration row too, whose callback is attached only after the tween has
        // been created.
        EXPECT_EQ(live[i]->calls, 1) << rows[i].what;
        EXPECT_FALSE(live[i]->h.isActive()) << rows[i].what;
    }
    // More frames after the finish would expose a callback that fires repeatedly.
    run(0.5);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(live[i]->calls, 1) << rows[i].what << ": called again";
    EXPECT_EQ(Tween::activeCount(), 0);
}

TEST_F(TweenTest, EasingShapesTheWayThere) {
    for (Ease e : {Ease::Linear, Ease::OutQuad, Ease::InQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
                   Ease::InOutCubic, Ease::InBack, Ease::OutBack, Ease::InOutBack}) {
        // The Back curves leave the 0 to 1 range on the way, so their ends are worth checking as
        // much as the plain ones.
        EXPECT_NEAR(evaluateEase(e, 0.0f), 0.0f, 1e-6f) << int(e);
        EXPECT_NEAR(evaluateEase(e, 1.0f), 1.0f, 1e-6f) << int(e);
    }
    EXPECT_LT(evaluateEase(Ease::InBack, 0.2f), 0.0f);   // pulls back first
    EXPECT_GT(evaluateEase(Ease::OutBack, 0.8f), 1.0f);  // overshoots, then settles

    // The default curve is out-quad: three quarters of the way at half time.
    float v = 0;
    // No easing is set, so this runs on the default: at half time out-quad gives 1 - 0.5 x 0.5 =
    // 0.75, which is 75 of 100.
    Tween::to([&] { return v; }, [&](float x) { v = x; }, 100.0f, 1.0f);
    run(0.5);
    EXPECT_NEAR(v, 75.0f, 0.01f);
    float w = 0;
    Tween::to([&] { return w; }, [&](float x) { w = x; }, 100.0f, 1.0f).setEase(Ease::Linear);
    run(0.25);
    // Linear easing makes the share of time the share of the way: a quarter of a second gives 25.
    EXPECT_NEAR(w, 25.0f, 0.01f);
}

TEST_F(TweenTest, RotatesTheShortWayRound) {
    // A barrier arm at 350 degrees going to 10 passes through 0, never near 180.
    auto* bar = SceneObject::create("bar");
    // Interpolating the plain numbers from 350 to 10 would pass through 180 at half time. The
    // short way is only 20 degrees, across 0.
    bar->transform().setLocalEulerAngles({0, 0, 350});
    Tween::rotateLocal(bar->transform(), {0, 0, 10}, 1.0f).setEase(Ease::Linear);
    float widest = 0;
    for (int i = 0; i < 60; ++i) {
        Engine::step();
        // Keeps the greatest distance from the starting angle over all the frames, so a detour
        // shows up even if the end is right.
        widest = std::max(widest, Quat::angle(bar->transform().localRotation(), Quat::euler(0, 0, 350)));
        // Index 29 is the thirtieth frame, half a second in.
        if (i == 29) {
            // deltaAngle treats 359.9 and 0.1 as equally close to zero; comparing the raw angle
            // would fail for the first.
            EXPECT_NEAR(deltaAngle(0.0f, bar->transform().localEulerAngles().z), 0.0f, 0.5f) << "halfway is 0 degrees";
        }
    }
    EXPECT_LE(widest, 20.0f + 0.01f);
    EXPECT_NEAR(deltaAngle(bar->transform().localEulerAngles().z, 10.0f), 0.0f, 1e-3f);
}

TEST_F(TweenTest, UnscaledRunsWhilePausedAndScaledStandsStill) {
    auto* panel = SceneObject::create("panel");
    auto* world = SceneObject::create("helicopter");
    panel->transform().setLocalScale(Vec3::zero());
    int panelDone = 0, worldDone = 0;
    // Paused before either tween is created, so the scaled one never gets a moving frame until the
    // scale is restored.
    Time::setTimeScale(0);
    Tween::scale(panel->transform(), 1.0f, 0.5f).setUnscaled().onComplete([&] { panelDone++; });
    TweenHandle h = Tween::moveY(world->transform(), 10.0f, 0.5f).onComplete([&] { worldDone++; });
    run(1.0);
    EXPECT_EQ(panel->transform().localScale(), Vec3::one());
    EXPECT_EQ(panelDone, 1);
    EXPECT_EQ(world->transform().position().y, 0.0f);
    EXPECT_EQ(worldDone, 0);
    // A tween held up by the pause is waiting, not finished, and its handle stays valid.
    EXPECT_TRUE(h.isActive());
    Time::setTimeScale(1);
    // The second spent paused counts for nothing: the whole 0.5 s duration is still to run, and
    // 0.6 s covers it.
    run(0.6);
    EXPECT_EQ(world->transform().position().y, 10.0f);
    EXPECT_EQ(worldDone, 1);
}

TEST_F(TweenTest, DelayWaitsAndTheStartIsTakenWhenItEnds) {
    auto* o = SceneObject::create("o");
    Tween::moveLocal(o->transform(), {10, 0, 0}, 1.0f).setDelay(0.5f).setEase(Ease::Linear);
    run(0.25);
    EXPECT_EQ(o->transform().localPosition(), Vec3::zero()) << "moved during its delay";
    o->transform().setLocalPosition({4, 0, 0});  // placed elsewhere before the tween begins
    // The rest of the delay, then half of the one-second tween.
    run(0.25 + 0.5);
    // Halfway between 4 and 10 is 7. Had the start been read when the tween was created, at 0, the
    // result would be 5.
    EXPECT_NEAR(o->transform().localPosition().x, 7.0f, 0.05f) << "halfway from where it stood when the delay ended";
    run(0.6);
    EXPECT_EQ(o->transform().localPosition(), (Vec3{10, 0, 0}));
}

TEST_F(TweenTest, KillingStopsWithOrWithoutCompleting) {
    auto* a = SceneObject::create("a");
    auto* b = SceneObject::create("b");
    int aDone = 0, bDone = 0;
    // Two tweens of different kinds run on a, sharing one counter, while b's tween is the control
    // that must not be affected.
    TweenHandle ha = Tween::moveY(a->transform(), 10.0f, 1.0f).setEase(Ease::Linear).onComplete([&] { aDone++; });
    Tween::scale(a->transform(), 3.0f, 1.0f).onComplete([&] { aDone++; });
    TweenHandle hb = Tween::moveY(b->transform(), 10.0f, 1.0f).onComplete([&] { bDone++; });
    run(0.5);
    EXPECT_TRUE(Tween::isTweening(a->transform()));

    ha.kill();  // stays where it is, no callback
    // Remembered so that the end of the test can show, with an exact comparison, that the killed
    // tween never moved the object again.
    float y = a->transform().position().y;
    EXPECT_GT(y, 0.0f);
    EXPECT_LT(y, 10.0f);
    EXPECT_EQ(aDone, 0);
    EXPECT_FALSE(ha.isActive());
    // Passing true asks for completion, which would jump to the target and call back if the tween
    // were still alive.
    ha.kill(true);  // a finished tween's handle does nothing
    EXPECT_EQ(aDone, 0);

    // With true, the remaining tween jumps to its end value and calls back inside this call. No
    // frame runs before the checks below, and the count returned covers only tweens that were
    // still active.
    EXPECT_EQ(Tween::killAll(a->transform(), true), 1);  // only a's scale tween is left
    EXPECT_EQ(a->transform().localScale(), (Vec3{3, 3, 3}));
    EXPECT_EQ(aDone, 1);
    EXPECT_FALSE(Tween::isTweening(a->transform()));
    EXPECT_TRUE(hb.isActive()) << "killing a's tweens touched b's";

    // Takes b's tween to 1.5 s, past its one-second duration, so it has completed in the normal
    // way.
    run(1.0);
    EXPECT_EQ(a->transform().position().y, y);
    EXPECT_EQ(bDone, 1);
}

TEST_F(TweenTest, ATweenWhoseTargetIsDestroyedEndsSilently) {
    // Two ways for a target to go: here the whole object is destroyed, while the panel loses only
    // the component being faded.
    auto* heli = SceneObject::create("helicopter");
    auto* panel = SceneObject::create("panel");
    auto* fader = panel->addComponent<Fader>();
    int calls = 0;
    Tween::moveY(heli->transform(), 500.0f, 1.0f).onComplete([&] { calls++; });
    // The getter and setter hold a plain pointer to the component. Naming it as the target as well
    // is what lets the tween end with it; otherwise the setter would go on writing through a
    // dangling pointer.
    Tween::fade(fader, [fader] { return fader->alpha; }, [fader](float a) { fader->alpha = a; fader->writes++; }, 0.0f, 1.0f)
        .onComplete([&] { calls++; });
    run(0.3);
    // Copied out now, and used to confirm that the fade was under way before its target is
    // destroyed.
    int writes = fader->writes;
    EXPECT_GT(writes, 0);
    Ref<Fader> faderRef(fader);
    destroy(heli);
    destroy(fader);
    Engine::step();  // destructions happen at the end of this frame
    // Runs past the time at which both tweens would have finished, so a late callback would be
    // counted.
    run(1.0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Tween::activeCount(), 0);
    EXPECT_FALSE(faderRef);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(TweenTest, CompletionCallbacksCanChainTweensAndAFailingOneIsLogged) {
    // The rope pattern: stretch, then climb when stretched.
    auto* rope = SceneObject::create("rope");
    auto* heli = SceneObject::create("helicopter");
    std::vector<std::string> order;
    // The second tween is started from inside the first one's completion callback, so the tween
    // system has to accept additions while it is finishing another tween.
    Tween::scaleZ(rope->transform(), 6.0f, 0.5f).onComplete([&] {
        order.push_back("stretched");
        Tween::moveY(heli->transform(), 0.5f, 0.5f).onComplete([&] { order.push_back("climbed"); });
        // Thrown after the next tween has been started: the failure must be logged without
        // stopping the frame loop or the chained tween.
        throw std::runtime_error("listener failed");
    });
    // The two tweens take 0.5 s each, one after the other, which leaves 0.2 s to spare.
    run(1.2);
    EXPECT_EQ(order, (std::vector<std::string>{"stretched", "climbed"}));
    EXPECT_EQ(heli->transform().position().y, 0.5f);
    // Stops here if the count is wrong, because the next line reads the first warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("listener failed"), std::string::npos);
}
