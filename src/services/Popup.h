// Popup.h - the game's one confirmation dialog: a title and two buttons whose labels and actions
// the caller supplies, and, in its pay-point form, the player's coins, a cost, a pay-by-coins
// and a pay-by-ad button and a refuelling meter with start and stop buttons.
//
// The dialog decides nothing: it shows texts, binds the caller's actions to its two buttons and
// relays the refuelling buttons to the pay point it serves. A second Show while the dialog is
// open replaces the texts and the actions; the earlier actions can no longer fire.
//
// Fields a scene sets: every reference below except triggerPass, which the pay-point Show sets.
// Bind the refuelling buttons (persistently) to StartRefuel / StopRefuel, a close button to
// Close. coinText may be left unset.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/SceneObject.h"
#include "platform/Ui.h"

class TriggerPass;

class Popup : public eng::Behaviour {
public:
    using Action = std::function<void()>;

    eng::Ref<eng::SceneObject> popupHolder;       // the visible body
    eng::Ref<eng::Text> titleText;
    eng::Ref<eng::Text> coinText;                 // may be absent
    eng::Ref<eng::Text> costText;
    eng::Ref<eng::Text> currentFuelPercentage;
    eng::Ref<eng::Slider> refuelSlider;
    eng::Ref<eng::SceneObject> startRefuelButton; // shown while no refuelling runs
    eng::Ref<eng::SceneObject> stopRefuelButton;  // shown while refuelling runs
    eng::Ref<eng::Button> leftButton;             // label: the first text among its children
    eng::Ref<eng::Button> rightButton;            // pay-point form: the ad button
    eng::Ref<eng::Button> payCoinButton;          // off while refuelling runs
    eng::Ref<eng::Button> payAdsButton;           // off while refuelling runs
    eng::Ref<TriggerPass> triggerPass;            // the pay point served while refuelling

    // Plain confirmation dialog. A text passed as nullopt leaves the text on screen as it is.
    void Show(const std::optional<std::string>& title, const std::optional<std::string>& leftButtonText,
              const std::optional<std::string>& rightButtonText, Action leftButtonAction, Action rightButtonAction);
    // Pay-point dialog: coins and cost in short form, the pay point to serve, the ad button's
    // interactable state. The button labels stay as they are.
    void Show(const std::optional<std::string>& title, float coins, float costAmn, TriggerPass* tp,
              Action leftButtonAction, Action rightButtonAction, bool adButtonInteractiveValue);
    // Hides the dialog (through its panel animator when it has one) and unbinds both buttons,
    // so a late click runs nothing.
    void Close();
    void UpdateCostText(float cost);

    // Refuelling controls; each acts on triggerPass.
    void StartRefuel();                 // ignored while the shortage is under one unit
    void SetRefuel(float percent);      // re-measures the shortage and shows `percent`
    void StopRefuel();
    void UpdateRefuelStats(float percentage, float price);

    bool isShown() const;               // the dialog's body is on screen
    // "46%" for 0.456, "05%" for 0.05, "100%" for 1: whole percent, at least two digits.
    static std::string MeterText(float fraction);

    void onEnable() override;

private:
    struct Actions {
        Action left, right;
    };
    void bind(Action left, Action right);
    void showMeter(float fraction);
    void setPayButtonsInteractable(bool on);
};
