// UIAnimator.h - the show and hide animations of an interface panel.
//
// Attached to a panel, it plays the show animation every time the panel is enabled and offers
// a hide animation that ends by deactivating the panel (and, when `withParent` is set, the
// `parentRect` panel too). The kind of animation is chosen per panel: grow from nothing,
// shrink from an enlarged size, or slide in from one side, each optionally with a fade of the
// CanvasGroup on the panel's own object. Every tween runs in real (unscaled) time, so panels
// animate while the game is paused.
//
// The resting pose (scale and local position) is read when the object is created; the
// hidden pose is put in place then and again every time the panel is disabled, so each
// enabling starts from the hidden pose.
#pragma once

#include "platform/Math.h"
#include "platform/SceneObject.h"
#include "platform/Tween.h"
#include "platform/Ui.h"

enum class TweanType : int {
    ZoomIn = 0,                    // grows from scale 0
    ZoomOut = 1,                   // shrinks from `offSet` times its size
    LeftToCenterTransition = 2,    // slides in from x = -offSet
    RightToCenterTransition = 3,   // slides in from x = +offSet
    TopToCenterTransition = 4,     // slides in from y = +offSet
    BottomToCenterTransition = 5,  // slides in from y = -offSet
};

class UIAnimator : public eng::Behaviour {
public:
    // Set by the scene.
    TweanType tweanType = TweanType::ZoomIn;
    float tweanTime = 0.3f;   // seconds of the scale or move tween
    float fadeTime = 0.3f;    // seconds of the fade
    // ZoomOut: the starting scale factor. Slides: the starting coordinate on the slide's axis,
    // in the panel's local units (an absolute coordinate, not an offset from the resting one).
    float offSet = 0.0f;
    eng::Ease ease = eng::Ease::OutQuad;        // the scale and move tweens (not the fade)
    eng::Ref<eng::RectTransform> parentRect;    // deactivated after hiding when withParent
    bool withFade = false;
    bool withParent = false;

    // Taken by the panel itself.
    eng::Vec3 targetScale;    // resting scale, read when the object is created
    eng::Vec3 changedScale;   // hidden scale, recorded by ResetTransform
    eng::Vec3 targetPos;      // resting local position, read when the object is created
    eng::Vec3 changedPos;     // hidden local position, recorded by ResetTransform
    eng::Ref<eng::RectTransform> rectTransform;  // the panel's own rect

    // Plays the show animation from the hidden pose (also run whenever the panel is enabled).
    void PlayPanelEnableUIEffect();
    // Plays the hide animation; the panel stays active until it ends, then is deactivated.
    void PlayPanelDisableUIEffect();

    void awake() override;
    void onEnable() override;
    void onDisable() override;

private:
    void ResetTransform();
    void ZoomInEffect();
    void ZoomOutEffect();
    void MoveTransitionEffect();
    void ZoomInResetEffect();
    void ZoomOutResetEffect();
    void MoveTransitionResetEffect();

    // The canvas group to fade: the one on the panel's own object, when withFade is set.
    eng::CanvasGroup* fadeGroup() const;
    void fadeTo(float alpha);
    void scaleTo(eng::Vec3 scale, bool hideWhenDone);
    void moveTo(eng::Vec3 localPos, bool hideWhenDone);
    void hidePanel();
    void stopTweens();

    // The tweens this panel runs now. A new effect, and the disable handler, stop them first,
    // so an interrupted show cannot carry on and pull a hidden panel back to its resting pose.
    eng::TweenHandle poseTween_;
    eng::TweenHandle fadeTween_;
};
