// Panel show and hide animations: hidden poses, real-time tweens while paused, the fade, and
// hiding that deactivates the panel (and its parent) only once the tween has ended.
#include <gtest/gtest.h>

#include <functional>

#include "ShellFixture.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "ui/UIAnimator.h"

using namespace eng;

namespace {
constexpr float kTol = 1e-4f;

void expectNear(Vec3 a, Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, kTol) << what;
    EXPECT_NEAR(a.y, b.y, kTol) << what;
    EXPECT_NEAR(a.z, b.z, kTol) << what;
}
}  // namespace

class UIAnimatorTest : public ShellTest {
protected:
    // A panel with a rect and a canvas group, resting at `pos` with `scale`, whose animator the
    // caller configures before it is created (as a scene sets it).
    UIAnimator* panel(SceneObject* parent, Vec3 pos, Vec3 scale, const std::function<void(UIAnimator&)>& configure) {
        UIAnimator* a = nullptr;
        buildDeferred([&] {
            auto* o = SceneObject::create("Panel", parent);
            o->addComponent<RectTransform>()->setSize({400, 300});
            o->addComponent<CanvasGroup>();
            o->transform().setLocalPosition(pos);
            o->transform().setLocalScale(scale);
            a = o->addComponent<UIAnimator>();
            a->ease = Ease::Linear;
            configure(*a);
        });
        return a;
    }
    static float alphaOf(const UIAnimator* a) { return a->getComponent<CanvasGroup>()->alpha; }
};

TEST_F(UIAnimatorTest, EachKindStartsInItsHiddenPoseAndComesToRest) {
    // Slides start at an absolute coordinate on their axis, whatever the resting one is.
    const Vec3 rest{120, -50, 0};
    const Vec3 restScale{1, 1, 1};
    struct Row {
        TweanType type;
        float offSet;
        Vec3 hiddenPos, hiddenScale;
    };
    const Row rows[] = {
        {TweanType::ZoomIn, 800, rest, {0, 0, 0}},
        {TweanType::ZoomOut, 1.5f, rest, {1.5f, 1.5f, 1.5f}},
        {TweanType::LeftToCenterTransition, 800, {-800, -50, 0}, restScale},
        {TweanType::RightToCenterTransition, 800, {800, -50, 0}, restScale},
        {TweanType::TopToCenterTransition, 800, {120, 800, 0}, restScale},
        {TweanType::BottomToCenterTransition, 800, {120, -800, 0}, restScale},
    };
    SceneObject* c = canvas();
    std::vector<UIAnimator*> panels;
    for (const Row& r : rows) {
        panels.push_back(panel(c, rest, restScale, [&](UIAnimator& a) {
            a.tweanType = r.type;
            a.offSet = r.offSet;
            a.tweanTime = 0.5f;
        }));
    }
    for (size_t i = 0; i < std::size(rows); ++i) {
        UIAnimator* a = panels[i];
        expectNear(a->transform().localPosition(), rows[i].hiddenPos, "hidden position");
        expectNear(a->transform().localScale(), rows[i].hiddenScale, "hidden scale");
        expectNear(a->changedPos, rows[i].hiddenPos, "recorded hidden position");
        expectNear(a->changedScale, rows[i].hiddenScale, "recorded hidden scale");
        expectNear(a->targetPos, rest, "resting position");
    }
    run(0.6);
    for (UIAnimator* a : panels) {
        expectNear(a->transform().localPosition(), rest, "at rest");
        expectNear(a->transform().localScale(), restScale, "at rest");
        EXPECT_TRUE(a->gameObject()->activeSelf());
    }
}

TEST_F(UIAnimatorTest, ZoomInGrowsInItsTimeAndFadesInWhileTheGameIsPaused) {
    Time::setTimeScale(0);
    UIAnimator* a = panel(canvas(), {}, {2, 2, 1}, [](UIAnimator& p) {
        p.tweanType = TweanType::ZoomIn;
        p.tweanTime = 0.5f;
        p.fadeTime = 0.25f;
        p.withFade = true;
    });
    expectNear(a->transform().localScale(), {0, 0, 0}, "starts from nothing");
    EXPECT_EQ(alphaOf(a), 0.0f);

    run(0.25);  // half way through the scale, the end of the fade
    Vec3 half = a->transform().localScale();
    EXPECT_NEAR(half.x, 1.0f, 0.1f);
    EXPECT_NEAR(half.y, 1.0f, 0.1f);
    EXPECT_NEAR(alphaOf(a), 1.0f, 0.1f);

    run(0.26);
    expectNear(a->transform().localScale(), {2, 2, 1}, "grown to its scene scale");
    EXPECT_EQ(alphaOf(a), 1.0f);
    EXPECT_EQ(Time::time(), 0.0) << "no game time passed";
}

TEST_F(UIAnimatorTest, HidingDeactivatesThePanelAndItsParentOnlyAfterTheTween) {
    for (bool withParent : {true, false}) {
        SCOPED_TRACE(withParent ? "withParent" : "without parent");
        SceneObject* c = canvas();
        auto* parentObj = SceneObject::create("Dialog", c);
        auto* parentRect = parentObj->addComponent<RectTransform>();
        UIAnimator* a = panel(parentObj, {0, 0, 0}, {1, 1, 1}, [&](UIAnimator& p) {
            p.tweanType = TweanType::BottomToCenterTransition;
            p.offSet = 900;
            p.tweanTime = 0.4f;
            p.fadeTime = 0.2f;
            p.withFade = true;
            p.withParent = withParent;
            p.parentRect = parentRect;
        });
        run(0.5);
        ASSERT_EQ(alphaOf(a), 1.0f);

        Time::setTimeScale(0);  // dialogs close while the game is paused
        a->PlayPanelDisableUIEffect();
        run(0.3);
        EXPECT_TRUE(a->gameObject()->activeSelf()) << "still sliding out";
        EXPECT_TRUE(parentObj->activeSelf()) << "parent went before the tween ended";
        EXPECT_LT(a->transform().localPosition().y, -100.0f);
        EXPECT_EQ(alphaOf(a), 0.0f) << "the fade is over sooner";

        run(0.15);
        EXPECT_FALSE(a->gameObject()->activeSelf());
        EXPECT_EQ(parentObj->activeSelf(), !withParent);
        expectNear(a->transform().localPosition(), {0, -900, 0}, "back in the hidden pose");

        // Shown again, it slides in from the hidden pose once more.
        parentObj->setActive(true);
        a->gameObject()->setActive(true);
        run(0.2);
        float y = a->transform().localPosition().y;
        EXPECT_LT(y, -100.0f);
        EXPECT_GT(y, -900.0f);
        run(0.25);
        expectNear(a->transform().localPosition(), {0, 0, 0}, "at rest again");
        Time::setTimeScale(1);
        destroy(c);
        run(0.02);
    }
}

TEST_F(UIAnimatorTest, APanelDeactivatedDuringItsShowStaysInItsHiddenPose) {
    // The show tween must not carry on while the panel is away and leave it at rest, or the
    // next enabling would not animate at all.
    UIAnimator* a = panel(canvas(), {}, {1, 1, 1}, [](UIAnimator& p) {
        p.tweanType = TweanType::ZoomOut;
        p.offSet = 3;
        p.tweanTime = 0.5f;
        p.fadeTime = 0.5f;
        p.withFade = true;
    });
    run(0.2);
    a->gameObject()->setActive(false);
    run(0.5);
    expectNear(a->transform().localScale(), {3, 3, 3}, "hidden scale kept");
    EXPECT_EQ(alphaOf(a), 0.0f);

    a->gameObject()->setActive(true);
    run(0.1);
    EXPECT_GT(a->transform().localScale().x, 2.0f) << "the show starts over from the hidden pose";
    run(0.45);
    expectNear(a->transform().localScale(), {1, 1, 1}, "at rest");
}
