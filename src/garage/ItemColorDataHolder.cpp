/*
 * Passes a swatch's click on to ColorApply and switches the swatch between its two looks.
 */
#include "garage/ItemColorDataHolder.h"

#include "garage/ColorApply.h"

using namespace eng;

void ItemColorDataHolder::OnBtnClick() {
    if (!colorApply) return;
    // ChangeVehicleColor() takes no argument, so the choice must be stored first.
    colorApply->selectedColorIndex = index;
    colorApply->ChangeVehicleColor();
}

void ItemColorDataHolder::SetNormalColor() {
    if (auto* own = getComponent<Image>()) own->color = normalColor;
    if (dot) dot->gameObject()->setActive(false);
}

void ItemColorDataHolder::SetSelectedColor() {
    if (auto* own = getComponent<Image>()) own->color = selectedColor;
    if (dot) dot->gameObject()->setActive(true);
}
