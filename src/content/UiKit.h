// UiKit.h - small builders for the game's interface: canvases, panels, labels, buttons,
// toggles and text fields in the game's colours, placed by anchor and offset in canvas units
// of a 1280x720 reference screen. Canvases expand to the screen's shape (never smaller than
// 1280x720 units), so a layout that fits the reference fits wide, tall and portrait screens.
//
// Layout rules the screens keep (the layout tests check them at several screen sizes): every
// widget lies inside its panel (the nearest image above it) and the screen; a label's text fits
// its box; no two labels overlap, and no label runs over a widget it does not belong to.
#pragma once

#include <functional>
#include <string>

#include "platform/Ui.h"

namespace eng { class Joystick; }

namespace content::ui {

namespace colors {
constexpr eng::Color panel{0.07f, 0.09f, 0.13f, 0.88f};
constexpr eng::Color panelSolid{0.07f, 0.09f, 0.13f, 1};  // a card that hides what is behind it
constexpr eng::Color bar{0, 0, 0, 0.5f};                  // HUD strips over the 3D view
constexpr eng::Color accent{0.98f, 0.72f, 0.10f, 1};
constexpr eng::Color button{0.16f, 0.45f, 0.78f, 1};
constexpr eng::Color good{0.15f, 0.62f, 0.30f, 1};
constexpr eng::Color bad{0.78f, 0.20f, 0.18f, 1};
constexpr eng::Color text{0.97f, 0.97f, 0.97f, 1};
constexpr eng::Color dim{0.70f, 0.74f, 0.80f, 1};
}  // namespace colors

// Anchors (also the pivot) by name.
constexpr eng::Vec2 kCenter{0.5f, 0.5f}, kTop{0.5f, 1}, kBottom{0.5f, 0}, kLeft{0, 0.5f}, kRight{1, 0.5f};
constexpr eng::Vec2 kTopLeft{0, 1}, kTopRight{1, 1}, kBottomLeft{0, 0}, kBottomRight{1, 0};

eng::SceneObject* canvas(const std::string& name, int sortingOrder, eng::SceneObject* parent = nullptr);
// An object with a RectTransform placed at `anchor` of its parent, `pos` from it.
eng::SceneObject* rect(eng::SceneObject* parent, const std::string& name, eng::Vec2 anchor, eng::Vec2 pos, eng::Vec2 size);
// A rect that fills its parent.
eng::SceneObject* fill(eng::SceneObject* parent, const std::string& name);
// A strip across the whole width of its parent, `height` tall, at its top (top = true) or bottom.
eng::Image* strip(eng::SceneObject* parent, const std::string& name, bool top, float height, eng::Color color);
eng::Image* image(eng::SceneObject* parent, const std::string& name, eng::Vec2 anchor, eng::Vec2 pos, eng::Vec2 size,
                  eng::Color color);
// A full-screen panel with a backdrop colour (a modal that takes the clicks below it).
eng::SceneObject* modal(eng::SceneObject* parent, const std::string& name, eng::Color backdrop = {0, 0, 0, 0.55f});
eng::Text* label(eng::SceneObject* parent, const std::string& name, const std::string& text, float size, eng::Vec2 anchor,
                 eng::Vec2 pos, eng::Vec2 box, eng::TextAnchor align = eng::TextAnchor::MiddleCenter,
                 eng::Color color = colors::text, bool bold = false);
eng::Button* button(eng::SceneObject* parent, const std::string& name, const std::string& caption, eng::Vec2 anchor,
                    eng::Vec2 pos, eng::Vec2 size, std::function<void()> onClick, eng::Color color = colors::button,
                    float fontSize = 24);
// A toggle with its on-lamp at the left and the caption in the space beside it.
eng::Toggle* toggle(eng::SceneObject* parent, const std::string& name, const std::string& caption, eng::Vec2 anchor,
                    eng::Vec2 pos, eng::Vec2 size, eng::Color color = colors::button);
// A horizontal slider 0..1: a track, a fill in `fill`, a handle. Not interactable when
// `interactive` is false (a bar that only shows a value).
eng::Slider* slider(eng::SceneObject* parent, const std::string& name, eng::Vec2 anchor, eng::Vec2 pos, eng::Vec2 size,
                    eng::Color fill = colors::accent, bool interactive = true);
// The on-screen driving stick ("DriveStick", 220 x 220 at the bottom left of `parent`) feeding
// the keyboard's driving axes through a TouchDriving on `host`.
eng::Joystick* drivingStick(eng::SceneObject* parent, eng::SceneObject* host);
eng::InputField* inputField(eng::SceneObject* parent, const std::string& name, const std::string& placeholder,
                            eng::Vec2 anchor, eng::Vec2 pos, eng::Vec2 size, int characterLimit);

}  // namespace content::ui
