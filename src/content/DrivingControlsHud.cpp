// The four control schemes' widgets: steering buttons, a tilt gauge, a steering wheel and a
// stick on the left; the two pedals on the right.
#include "content/DrivingControlsHud.h"

#include "content/UiKit.h"
#include "content/UiShapes.h"
#include "platform/Joystick.h"
#include "ui/DrivingControls.h"

using namespace eng;
namespace kit = content::ui;

namespace content {

namespace {
// The translucent image is the touch area and HoldButton sits on that same object; the caption is
// a child of the same size, so its centred text stays in the middle for whatever size is passed.
// The returned component is what DrivingControls keeps.
HoldButton* holdButton(SceneObject* parent, const std::string& name, const std::string& caption, Vec2 anchor, Vec2 pos,
                       Vec2 size, float fontSize) {
    auto* img = kit::image(parent, name, anchor, pos, size, {1, 1, 1, 0.45f});
    kit::label(img->gameObject(), "Label", caption, fontSize, kit::kCenter, {0, 0}, size, TextAnchor::MiddleCenter,
               {0.1f, 0.1f, 0.12f, 1}, true);
    return img->gameObject()->addComponent<HoldButton>();
}

// The image's own size sets the diameter, so a square size is needed for a true circle. inner goes
// straight to circleSprite; the wheel's rim passes a non-zero value, the rest take the default 0.
Image* round(SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size, Color c, float inner = 0) {
    auto* img = kit::image(parent, name, anchor, pos, size, c);
    img->sprite = kit::circleSprite(inner);
    return img;
}
}  // namespace

CanvasGroup* buildDrivingControls(SceneObject* canvas) {
    auto* controls = kit::fill(canvas, "DriveControls");
    auto* group = controls->addComponent<CanvasGroup>();
    auto* drive = canvas->addComponent<DrivingControls>();  // beside the controls: it shows them
    drive->controls = controls;

    // the pedals, for every scheme but the stick
    auto* pedals = kit::fill(controls, "Pedals");
    drive->pedalGroup = pedals;
    drive->accelerator = holdButton(pedals, "AcceleratorPedal", "GAS", kit::kBottomRight, {-40, 24}, {110, 120}, 22);
    // Both pedals are 110 wide and their x offsets are 125 apart, which leaves a gap of 15 between
    // them.
    drive->brake = holdButton(pedals, "BrakePedal", "BRAKE", kit::kBottomRight, {-165, 24}, {110, 96}, 20);

    // 0: steering buttons
    auto* buttons = kit::fill(controls, "ButtonControls");
    drive->steerLeft = holdButton(buttons, "SteerLeft", "\u25C0", kit::kBottomLeft, {40, 40}, {130, 110}, 40);
    drive->steerRight = holdButton(buttons, "SteerRight", "\u25B6", kit::kBottomLeft, {190, 40}, {130, 110}, 40);

    // 1: tilt, with a gauge of the steering it gives
    auto* tilt = kit::fill(controls, "TiltControls");
    auto* gauge = kit::image(tilt, "TiltGauge", kit::kBottomLeft, {40, 70}, {300, 14}, {1, 1, 1, 0.35f});
    gauge->raycastTarget = false;
    auto* marker = round(gauge->gameObject(), "Marker", kit::kCenter, {0, 0}, {34, 34}, kit::colors::accent);
    marker->raycastTarget = false;
    // The marker is a child of the gauge, centred on it, so position 0 means no steering and
    // DrivingControls can move it in the gauge's own coordinates.
    drive->tiltMarker = marker->getComponent<RectTransform>();
    kit::label(tilt, "TiltHint", "tilt to steer", 16, kit::kBottomLeft, {40, 100}, {300, 22}, TextAnchor::MiddleCenter,
               kit::colors::dim);

    // 2: a steering wheel
    auto* wheelGroup = kit::fill(controls, "WheelControls");
    // The rim keeps its raycast target because SteeringWheelControl is added to this object. The
    // hub and knob drawn over it give theirs up, so a touch on them still reaches the wheel.
    auto* rim = round(wheelGroup, "SteeringWheel", kit::kBottomLeft, {40, 30}, {230, 230}, {1, 1, 1, 0.5f}, 0.72f);
    auto* hub = round(rim->gameObject(), "Hub", kit::kCenter, {0, 0}, {70, 70}, {1, 1, 1, 0.35f});
    hub->raycastTarget = false;
    // The rim's radius is 115 and the knob's is 18, so at 92 above the centre it spans 74 to 110
    // and stays inside the rim's outer edge.
    auto* knob = round(rim->gameObject(), "Knob", kit::kCenter, {0, 92}, {36, 36}, kit::colors::accent);
    knob->raycastTarget = false;
    auto* wheel = rim->gameObject()->addComponent<SteeringWheelControl>();
    wheel->marker = knob->getComponent<RectTransform>();
    drive->wheel = wheel;

    // 3: the stick
    auto* stickGroup = kit::fill(controls, "StickControls");
    auto* pad = round(stickGroup, "DriveStick", kit::kBottomLeft, {40, 40}, {220, 220}, {1, 1, 1, 0.18f});
    auto* handle = round(pad->gameObject(), "Knob", kit::kCenter, {0, 0}, {90, 90}, {1, 1, 1, 0.55f});
    handle->raycastTarget = false;
    auto* stick = pad->gameObject()->addComponent<Joystick>();
    stick->handle = handle->getComponent<RectTransform>();
    stick->handleRange = 0.6f;
    stick->deadZone = 0.08f;
    drive->stick = stick;
    kit::label(stickGroup, "StickHint", "drag to steer, up to drive, down to brake", 14, kit::kBottomLeft, {20, 16}, {260, 20},
               TextAnchor::MiddleCenter, kit::colors::dim);

    // The order must match the scheme numbers in the comments above: buttons 0, tilt 1, wheel 2,
    // stick 3. Inserting a group in the middle would shift the ones after it.
    drive->schemeGroups = {buttons, tilt, wheelGroup, stickGroup};
    for (auto& g : drive->schemeGroups) g->setActive(false);
    // The pedals are shared by several schemes, so they are not in schemeGroups and need hiding on
    // their own.
    pedals->setActive(false);
    return group;
}

}  // namespace content
