/*
 * Tweens a panel between its resting pose and a hidden pose. awake() records the resting pose and
 * then applies the hidden one; enabling plays towards rest, and PlayPanelDisableUIEffect plays
 * back to the hidden pose and ends in hidePanel(), whose deactivation triggers the reset for the
 * next showing. One handle holds the pose tween and another the fade, so a new effect replaces the
 * one in progress.
 */
#include "ui/UIAnimator.h"

using namespace eng;

void UIAnimator::awake() {
    rectTransform = getComponent<RectTransform>();
    // Both resting values must be read before ResetTransform() overwrites the transform, or the
    // hidden pose would be taken for the resting one.
    targetScale = transform().localScale();
    targetPos = transform().localPosition();
    ResetTransform();
}

void UIAnimator::onEnable() { PlayPanelEnableUIEffect(); }

// Back to the hidden pose, so that the next enabling starts from it.
void UIAnimator::onDisable() { ResetTransform(); }

void UIAnimator::ResetTransform() {
    // Stopped first, since a tween still running would write over the pose set below.
    stopTweens();
    Transform& t = transform();
    switch (tweanType) {
        case TweanType::ZoomIn: t.setLocalScale(Vec3::zero()); break;
        case TweanType::ZoomOut: t.setLocalScale(Vec3::one() * offSet); break;
        // Slides replace only the coordinate on their own axis: with offSet 800 and a rest of (10,
        // 20, 0) the panel waits at (-800, 20, 0).
        case TweanType::LeftToCenterTransition: t.setLocalPosition({-offSet, targetPos.y, targetPos.z}); break;
        case TweanType::RightToCenterTransition: t.setLocalPosition({offSet, targetPos.y, targetPos.z}); break;
        case TweanType::TopToCenterTransition: t.setLocalPosition({targetPos.x, offSet, targetPos.z}); break;
        case TweanType::BottomToCenterTransition: t.setLocalPosition({targetPos.x, -offSet, targetPos.z}); break;
    }
    // Read back from the transform after the switch, so the hide effects have a target that fits
    // whichever kind was applied.
    changedPos = t.localPosition();
    changedScale = t.localScale();
    if (CanvasGroup* g = fadeGroup()) g->alpha = 0.0f;
}

void UIAnimator::PlayPanelEnableUIEffect() {
    switch (tweanType) {
        case TweanType::LeftToCenterTransition:
        case TweanType::RightToCenterTransition:
        case TweanType::TopToCenterTransition:
        case TweanType::BottomToCenterTransition: MoveTransitionEffect(); break;
        case TweanType::ZoomOut: ZoomOutEffect(); break;
        case TweanType::ZoomIn: ZoomInEffect(); break;
        default: break;  // not an animation kind: nothing to play
    }
}

void UIAnimator::PlayPanelDisableUIEffect() {
    switch (tweanType) {
        case TweanType::LeftToCenterTransition:
        case TweanType::RightToCenterTransition:
        case TweanType::TopToCenterTransition:
        case TweanType::BottomToCenterTransition: MoveTransitionResetEffect(); break;
        case TweanType::ZoomOut: ZoomOutResetEffect(); break;
        case TweanType::ZoomIn: ZoomInResetEffect(); break;
        default: break;  // not an animation kind: the panel stays visible
    }
}

void UIAnimator::ZoomInEffect() {
    scaleTo(targetScale, false);
    if (CanvasGroup* g = fadeGroup()) {
        g->alpha = 0.0f;
        fadeTo(1.0f);
    }
}

void UIAnimator::ZoomOutEffect() {
    scaleTo(targetScale, false);
    if (CanvasGroup* g = fadeGroup()) {
        g->alpha = 0.0f;
        fadeTo(1.0f);
    }
}

void UIAnimator::MoveTransitionEffect() {
    moveTo(targetPos, false);
    if (CanvasGroup* g = fadeGroup()) {
        g->alpha = 0.0f;
        fadeTo(1.0f);
    }
}

void UIAnimator::ZoomInResetEffect() {
    // PlayPanelDisableUIEffect() only comes here for the matching kind; with any other kind the
    // panel is deactivated at once, without an animation.
    if (tweanType != TweanType::ZoomIn) {
        gameObject()->setActive(false);
        return;
    }
    if (fadeGroup()) fadeTo(0.0f);
    // The end of the pose tween, not of the fade, hides the panel: with tweanTime 0.3 and fadeTime
    // 0.5 the fade is cut off at 0.3 s by the disable handler.
    scaleTo(changedScale, true);
}

void UIAnimator::ZoomOutResetEffect() {
    if (tweanType != TweanType::ZoomOut) {
        gameObject()->setActive(false);
        return;
    }
    if (fadeGroup()) fadeTo(0.0f);
    scaleTo(changedScale, true);
}

void UIAnimator::MoveTransitionResetEffect() {
    int kind = int(tweanType);
    // The range test relies on the four slide kinds having consecutive values, 2 to 5.
    if (kind < int(TweanType::LeftToCenterTransition) || kind > int(TweanType::BottomToCenterTransition)) {
        gameObject()->setActive(false);
        return;
    }
    if (fadeGroup()) fadeTo(0.0f);
    moveTo(changedPos, true);
}

CanvasGroup* UIAnimator::fadeGroup() const { return withFade ? getComponent<CanvasGroup>() : nullptr; }

void UIAnimator::fadeTo(float alpha) {
    fadeTween_.kill();
    // The tween's callbacks hold this reference and test it on each use, so a group destroyed
    // during the fade reads as 0 and is not written. Callers check fadeGroup() before coming here.
    Ref<CanvasGroup> group = fadeGroup();
    fadeTween_ = Tween::fade(
                     group.get(), [group] { return group ? group->alpha : 0.0f; },
                     [group](float a) { if (group) group->alpha = a; }, alpha, fadeTime)
                     .setUnscaled();
}

void UIAnimator::scaleTo(Vec3 scale, bool hideWhenDone) {
    // Scaling and moving share poseTween_, so starting either one ends the other.
    poseTween_.kill();
    poseTween_ = Tween::scale(transform(), scale, tweanTime).setEase(ease).setUnscaled();
    // Captured as a Ref, so the callback does nothing when the animator has been destroyed before
    // the tween ends.
    if (hideWhenDone) poseTween_.onComplete([self = Ref<UIAnimator>(this)] { if (self) self->hidePanel(); });
}

void UIAnimator::moveTo(Vec3 localPos, bool hideWhenDone) {
    poseTween_.kill();
    poseTween_ = Tween::moveLocal(transform(), localPos, tweanTime).setEase(ease).setUnscaled();
    if (hideWhenDone) poseTween_.onComplete([self = Ref<UIAnimator>(this)] { if (self) self->hidePanel(); });
}

// The end of a hide animation: the panel goes, then its parent panel when so configured.
void UIAnimator::hidePanel() {
    // Both settings are copied before the deactivation, because disable handlers run inside it and
    // the step after it should not depend on this object's members.
    Ref<RectTransform> parent = parentRect;
    bool alsoParent = withParent;
    gameObject()->setActive(false);  // runs the disable handler: back to the hidden pose
    if (alsoParent && parent) parent->gameObject()->setActive(false);
}

void UIAnimator::stopTweens() {
    poseTween_.kill();
    fadeTween_.kill();
}
