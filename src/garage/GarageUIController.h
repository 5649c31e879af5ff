// GarageUIController.h - the garage browser: the brand row, the bus row of the chosen brand,
// the colour row of the player's current bus, the chosen bus's name, five stat bars and
// state ("free"/"RENT", "owned"/"SELECT", its price/"BUY NOW"), and the player's coins.
//
// The rows are rebuilt from scratch (the brand row at start, the bus row at start and on every
// brand click, the colour row on every customize); old buttons go at the end of the frame and
// the lists hold only the new ones. Everything shown is recomputed from GarageData, Global and
// the ownership queries; nothing here is saved.
//
// Exclusive brands and buses are hidden unless owned; so is a normal brand whose only bus is
// exclusive. Highlighting addresses buttons by row position, ownership and prices use
// catalogue indices; the two agree while no hidden entry precedes a shown one (true of the
// game's catalogue, where exclusive entries come last).
//
// Fields a scene sets: all but the three lists; busData is replaced before the first frame by
// the catalogue GarageData holds.
#pragma once

#include <memory>
#include <vector>

#include "garage/GarageButtonView.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "state/Catalogue.h"

class GarageUIController : public eng::Behaviour {
public:
    std::shared_ptr<const ColorSettings> colorSO;
    std::shared_ptr<const BusData> busData;
    eng::Template busButtonTemplate, brandButtonTemplate, skinButtonTemplate;  // each makes a GarageButtonView
    eng::Ref<eng::SceneObject> brandHolder, busHolder, skinHolder;
    eng::Ref<eng::Text> busNameText, skinNameText, skinPriceText, priceText, coinText;
    eng::Ref<eng::Slider> speedSlider, accelerationSlider, controlSlider, fuelSlider, integritySlider;
    eng::Ref<eng::Button> buyButton, buyButtonSkin;  // labels: the first text among their children
    eng::Ref<eng::SceneObject> customizeButton, busSelectedInfo, skinSelectedInfo, skinSelectButton, customSkinInfo;

    std::vector<eng::Ref<GarageButtonView>> busBrands, buses, skins;

    void InstantiateBrands(int selectedBrand);
    void InstantiateBuses(const Brand& brand);
    void InstantiateSkins(const Bus* bus, int index, int busIndex);
    void ShowBusStates();
    void ShowSkinStates(const vehicleColor& skin);
    void OnCustomize();
    void SelectButton(const std::vector<eng::Ref<GarageButtonView>>& list, int selectedButton);
    void SelectBrandButton(int index);
    void SelectBusButton(int index);
    void SelectSkinButton(int index);
    void SetCustomSkin();
    void ResetCustomSkin();
    void UpdateCoinText();

    void awake() override;
    void start() override;

private:
    GarageButtonView* makeButton(const eng::Template& t, eng::SceneObject* holder);
};
