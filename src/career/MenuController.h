// MenuController.h - the main menu's greeting, coin balance and bus display model.
//
// Fields a scene sets: nameInputPanel (the name-entry panel, inactive by default),
// busHolderParent (parent of the display model), nameInputField, nameText, coinText; busData
// is the loaded catalogue unless the scene sets another. Bind the name panel's save button to
// SaveName().
//
// The first MenuController ever created registers itself in `Instance` and is kept across scene
// loads; a copy created by a later entry into the main menu destroys its own object at once,
// so only the first one's start() runs. Widget references that point into a scene which has
// since been unloaded read as null and are skipped.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/SceneObject.h"
#include "platform/Ui.h"
#include "state/Catalogue.h"

class MenuController : public eng::Behaviour {
public:
    static eng::Ref<MenuController> Instance;

    eng::Ref<eng::SceneObject> nameInputPanel;   // asks for the player's name on the first start
    eng::Ref<eng::SceneObject> busHolderParent;  // the display model is created under it
    eng::Ref<eng::InputField> nameInputField;    // name entry
    eng::Ref<eng::Text> nameText;                // shows the player's name
    std::shared_ptr<const BusData> busData;      // the catalogue; GameContent's when not set
    eng::Ref<eng::Text> coinText;                // shows the coin balance
    int coin = 0;                                // the balance last shown

    void CoinUpdate();  // coin = Global::totalCoin, shown in short form
    void SaveName();    // stores the entered name, trimmed of blanks, as "pName" and closes the panel
    static std::string TrimName(std::string_view name);  // empty when only blanks

    void awake() override;
    void start() override;
    void update() override;  // refreshes the menu after a return to it (see awake)
    void onDestroy() override;

private:
    void createDisplayModel();
    void showMenu();              // the first-frame steps: name, coins, selected bus, display model
    bool refreshPending_ = false;
};
