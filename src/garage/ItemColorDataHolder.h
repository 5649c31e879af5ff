// ItemColorDataHolder.h - one swatch of the colour panel: its image tinted with the colour,
// a dot that marks the highlighted swatch, and a click that previews its colour.
#pragma once

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class ColorApply;

class ItemColorDataHolder : public eng::Behaviour {
public:
    eng::Ref<eng::Image> img;  // tinted with the colour
    eng::Ref<eng::Image> dot;  // its object marks the highlighted swatch
    eng::Color normalColor{0.20f, 0.24f, 0.32f, 1}, selectedColor{0.98f, 0.72f, 0.10f, 1};  // the swatch's own image
    int index = 0;              // the table index
    eng::Ref<ColorApply> colorApply;

    void OnBtnClick();          // bound to the swatch's button
    void SetNormalColor();
    void SetSelectedColor();
};
