// Popup.cpp - the confirmation dialog and the pay-point dialog.
#include "services/Popup.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "services/TriggerPass.h"
#include "state/CurrencyController.h"
#include "state/Global.h"
#include "ui/UIAnimator.h"

using namespace eng;

namespace {
// Fills, shows and hides a dialog, and passes its refuelling controls on to a pay point. Both Show
// forms make the body visible, write the texts and hand the two actions to bind, which replaces
// the click handlers; Close hides the dialog and removes them. The pay-point Show also stores
// triggerPass, so it must run before StartRefuel, StopRefuel or SetRefuel can reach the right pay
// point. Progress comes back through UpdateRefuelStats, which updates the meter and the cost
// together.
void setLabel(Button* b, const std::optional<std::string>& text) {
    if (!b || !text) return;
    if (auto* t = b->gameObject()->getComponentInChildren<Text>(true)) t->setText(*text);
}
void setActive(const Ref<SceneObject>& o, bool on) {
    if (o) o->setActive(on);
}
}  // namespace

void Popup::bind(Action left, Action right) {
    // One record per Show: the handlers below hold it, so a later Show (which rebinds) leaves
    // the earlier actions unreachable.
    auto actions = std::make_shared<Actions>(Actions{std::move(left), std::move(right)});
    if (Button* b = leftButton.get()) {
        b->onClick.removeAllListeners();
        // The check lets a caller pass an empty action: calling an empty std::function would
        // throw.
        b->onClick.addListener([actions] { if (actions->left) actions->left(); });
    }
    if (Button* b = rightButton.get()) {
        b->onClick.removeAllListeners();
        b->onClick.addListener([actions] { if (actions->right) actions->right(); });
    }
}

// This form touches neither triggerPass nor the right button's interactable state, so both stay as
// an earlier pay-point Show left them.
void Popup::Show(const std::optional<std::string>& title, const std::optional<std::string>& leftButtonText,
                 const std::optional<std::string>& rightButtonText, Action leftButtonAction, Action rightButtonAction) {
    setActive(popupHolder, true);
    if (title && titleText) titleText->setText(*title);
    setLabel(leftButton.get(), leftButtonText);
    setLabel(rightButton.get(), rightButtonText);
    bind(std::move(leftButtonAction), std::move(rightButtonAction));
}

void Popup::Show(const std::optional<std::string>& title, float coins, float costAmn, TriggerPass* tp,
                 Action leftButtonAction, Action rightButtonAction, bool adButtonInteractiveValue) {
    setActive(popupHolder, true);
    triggerPass = tp;
    if (title && titleText) titleText->setText(*title);
    UpdateCostText(costAmn);
    // Written after the activation above, so the caller's figure replaces one that onEnable may
    // have put there.
    if (coinText) coinText->setText(CurrencyController::CacualateToShort(coins));
    bind(std::move(leftButtonAction), std::move(rightButtonAction));
    if (rightButton) rightButton->setInteractable(adButtonInteractiveValue);
}

void Popup::Close() {
    auto* anim = getComponent<UIAnimator>();
    // The animator is used only while this object is active in the hierarchy; otherwise the body
    // is switched off directly.
    if (anim && gameObject()->activeInHierarchy()) anim->PlayPanelDisableUIEffect();
    else setActive(popupHolder, false);
    // Unbinding does not wait for the panel effect to finish, so a click made during it already
    // does nothing.
    if (leftButton) leftButton->onClick.removeAllListeners();
    if (rightButton) rightButton->onClick.removeAllListeners();
}

bool Popup::isShown() const {
    // Follows the same split as Close: with an animator this object's own state counts, without
    // one the holder's.
    if (getComponent<UIAnimator>()) return gameObject()->activeInHierarchy();
    return popupHolder && popupHolder->activeInHierarchy();
}

void Popup::UpdateCostText(float cost) {
    if (costText) costText->setText(CurrencyController::CacualateToShort(cost));
}

void Popup::onEnable() {
    if (coinText) coinText->setText(CurrencyController::CacualateToShort(float(Global::totalCoin)));
}

// ---------------------------------------------------------------------------------------------
// Refuelling
// ---------------------------------------------------------------------------------------------
std::string Popup::MeterText(float fraction) {
    double percent = double(fraction) * 100.0;
    long long whole = std::llround(percent);  // half away from zero, as the "00" format rounds
    char buf[32];
    // The sign is printed apart from the digits because the width in %02lld counts a minus sign.
    // For -0.05 the rounded value is -5, giving "-05%" where a plain %02lld would give "-5%".
    if (whole < 0) std::snprintf(buf, sizeof buf, "-%02lld%%", -whole);
    else std::snprintf(buf, sizeof buf, "%02lld%%", whole);
    return buf;
}

void Popup::showMeter(float fraction) {
    if (currentFuelPercentage) currentFuelPercentage->setText(MeterText(fraction));
    if (refuelSlider) refuelSlider->setValue(fraction);
}

void Popup::setPayButtonsInteractable(bool on) {
    if (payCoinButton) payCoinButton->setInteractable(on);
    if (payAdsButton) payAdsButton->setInteractable(on);
}

void Popup::StartRefuel() {
    TriggerPass* tp = triggerPass.get();
    // fuelShortage is the value from the last measurement, which SetRefuel asks for through
    // SetShortage. At 0.6 the call returns before anything changes, so the start button stays
    // visible and the pay buttons stay as they were.
    if (!tp || tp->fuelShortage < 1.0f) return;
    if (currentFuelPercentage) currentFuelPercentage->setText("0%");
    if (refuelSlider) refuelSlider->setValue(0);
    // This flag is also what PayPointPrompt::refresh reads to leave the ad button and the fuel
    // hint alone while the pump runs.
    tp->startRefill = true;
    setActive(startRefuelButton, false);
    setActive(stopRefuelButton, true);
    setPayButtonsInteractable(false);
}

// Also works as a reset: it puts the controls into the idle state whether or not fuel was running,
// which is how PayPointPrompt::Open uses it.
void Popup::StopRefuel() {
    if (triggerPass) triggerPass->startRefill = false;
    setActive(startRefuelButton, true);
    setActive(stopRefuelButton, false);
    setPayButtonsInteractable(true);
}

// Despite its name, `percent` is a fraction: 0.25 sets the slider to 0.25 and the text to "25%".
void Popup::SetRefuel(float percent) {
    if (triggerPass) triggerPass->SetShortage();
    showMeter(percent);
}

void Popup::UpdateRefuelStats(float percentage, float price) {
    showMeter(percentage);
    UpdateCostText(price);
}
