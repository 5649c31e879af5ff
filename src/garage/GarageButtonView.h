// GarageButtonView.h - one button of the garage's brand, bus or colour row: shows a name and
// a picture, highlights itself, and turns its click into a new garage selection.
//
// The row templates bind their button's click to OnBrandClick, OnBusClick or OnSkinClick.
// Brand and bus buttons remember their catalogue index; every button's row position is its
// place in the browser's list of that row.
#pragma once

#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "state/Catalogue.h"

class GarageButtonView : public eng::Behaviour {
public:
    // Set on the template.
    eng::Ref<eng::Text> nameText;   // may be absent on colour buttons
    eng::Ref<eng::Image> iconImage;
    eng::Ref<eng::SceneObject> dot;  // the selection marker
    eng::Color normalColor{0.20f, 0.24f, 0.32f, 1};
    eng::Color selectedColor{0.95f, 0.55f, 0.10f, 1};

    // Filled by the browser.
    Brand brand;         // brand buttons
    Bus bus;             // bus buttons
    vehicleColor skin;   // colour buttons
    int index = 0;       // catalogue index of the brand or bus

    void SetBrandInfo(const Brand& b, int i);
    void SetBusInfo(const Bus& b, int i);
    void SetSkinInfo(const vehicleColor& s);
    void SetToNormal();
    void SetToSelect();

    void OnBrandClick();
    void OnBusClick();
    void OnSkinClick();
    void ResetCustomSkin();  // Global::colorIndex = 0 (a custom skin starts from the first colour)

private:
    void tint(eng::Color c);
    int rowPosition() const;  // this button's place in its row, -1 when in none
};
