// ServiceUi.cpp - the road services' interface pieces.
#include "content/ServiceUi.h"

#include "content/UiKit.h"
#include "services/PayPointPrompt.h"
#include "services/Popup.h"
#include "ui/Game_UIController.h"
#include "ui/UIAnimator.h"

using namespace eng;
namespace kit = content::ui;

namespace content::services {

namespace {
constexpr Color kCard{0.09f, 0.11f, 0.16f, 0.97f};

// A dialog card that zooms in when shown and out when closed.
SceneObject* card(SceneObject* parent, const std::string& name, Vec2 size) {
    auto* c = kit::image(parent, name, kit::kCenter, {0, 0}, size, kCard)->gameObject();
    auto* anim = c->addComponent<UIAnimator>();
    anim->tweanType = TweanType::ZoomIn;
    anim->tweanTime = 0.2f;
    c->setActive(false);
    return c;
}

Slider* meter(SceneObject* parent, Vec2 pos, Vec2 size) {
    auto* back = kit::image(parent, "Meter", kit::kCenter, pos, size, {0.2f, 0.22f, 0.26f, 1});
    auto* fillObj = kit::fill(back->gameObject(), "Fill");
    auto* fillImg = fillObj->addComponent<Image>();
    fillImg->color = kit::colors::good;
    fillImg->raycastTarget = false;
    auto* s = back->gameObject()->addComponent<Slider>();
    s->fillRect = fillObj->getComponent<RectTransform>();
    s->setInteractable(false);  // shows the tank; the pump moves it
    s->setValueWithoutNotify(0);
    return s;
}

Popup* payPointDialog(SceneObject* universalPanel, const std::string& name, bool fuel, bool wayOut) {
    SceneObject* c = card(universalPanel, name, {600, fuel ? 440.0f : 380.0f});
    float top = fuel ? 220 : 190;
    auto* popup = c->addComponent<Popup>();
    popup->popupHolder = c;
    popup->titleText = kit::label(c, "Title", "", 28, kit::kTop, {0, -22}, {560, 84}, TextAnchor::MiddleCenter,
                                  kit::colors::text, true);
    kit::label(c, "CoinCaption", "YOUR COINS", 16, kit::kCenter, {-140, top - 140}, {240, 22}, TextAnchor::MiddleCenter,
               kit::colors::dim);
    popup->coinText = kit::label(c, "Coins", "00", 30, kit::kCenter, {-140, top - 170}, {240, 36},
                                 TextAnchor::MiddleCenter, kit::colors::accent, true);
    kit::label(c, "CostCaption", fuel ? "TO PAY" : "COST", 16, kit::kCenter, {140, top - 140}, {240, 22},
               TextAnchor::MiddleCenter, kit::colors::dim);
    popup->costText = kit::label(c, "Cost", "00", 30, kit::kCenter, {140, top - 170}, {240, 36},
                                 TextAnchor::MiddleCenter, kit::colors::text, true);
    auto* hint = kit::label(c, "Hint", "", 16, kit::kCenter, {0, top - 200}, {560, 22}, TextAnchor::MiddleCenter,
                            kit::colors::accent);
    if (fuel) {
        popup->refuelSlider = meter(c, {-40, -20}, {400, 26});
        popup->currentFuelPercentage = kit::label(c, "Percent", "00%", 24, kit::kCenter, {220, -20}, {90, 30},
                                                  TextAnchor::MiddleLeft, kit::colors::text, true);
        Ref<Popup> ref = popup;
        auto* start = kit::button(c, "StartRefuel", "START PUMP", kit::kCenter, {0, -70}, {240, 48}, nullptr,
                                  {0.85f, 0.55f, 0.12f, 1}, 20);
        start->onClick.addPersistentListener([ref] { if (ref) ref->StartRefuel(); });
        auto* stop = kit::button(c, "StopRefuel", "STOP PUMP", kit::kCenter, {0, -70}, {240, 48}, nullptr,
                                 kit::colors::bad, 20);
        stop->onClick.addPersistentListener([ref] { if (ref) ref->StopRefuel(); });
        stop->gameObject()->setActive(false);
        popup->startRefuelButton = start->gameObject();
        popup->stopRefuelButton = stop->gameObject();
    }
    float row = wayOut ? 96 : 50;
    popup->payCoinButton = kit::button(c, "PayCoins", "PAY COINS", kit::kBottom, {-140, row}, {250, 60}, nullptr,
                                       kit::colors::good, 22);
    popup->payAdsButton = kit::button(c, "PayAds", fuel ? "FULL TANK (AD)" : "WATCH AD", kit::kBottom, {140, row},
                                      {250, 60}, nullptr, kit::colors::button, 20);
    popup->leftButton = popup->payCoinButton;
    popup->rightButton = popup->payAdsButton;
    auto* prompt = c->addComponent<PayPointPrompt>();
    prompt->popup = popup;
    prompt->hintText = hint;
    if (wayOut) {
        auto* w = kit::button(c, "WayOut", "NO, THANKS", kit::kBottom, {0, 34}, {300, 44}, nullptr,
                              {0.35f, 0.35f, 0.4f, 1}, 18);
        w->gameObject()->setActive(false);
        prompt->wayOutButton = w;
    }
    return popup;
}
}  // namespace

Popup* buildConfirmPopup(SceneObject* parent, const std::string& name) {
    SceneObject* c = card(parent, name, {560, 300});
    auto* popup = c->addComponent<Popup>();
    popup->popupHolder = c;
    popup->titleText = kit::label(c, "Title", "", 28, kit::kTop, {0, -30}, {520, 150}, TextAnchor::MiddleCenter,
                                  kit::colors::text, true);
    popup->leftButton = kit::button(c, "Left", "YES", kit::kBottom, {-130, 50}, {230, 64}, nullptr, kit::colors::good);
    popup->rightButton = kit::button(c, "Right", "NO", kit::kBottom, {130, 50}, {230, 64}, nullptr, kit::colors::bad);
    return popup;
}

PayPointDialogs buildPayPointDialogs(SceneObject* universalPanel, Game_UIController* holder) {
    PayPointDialogs d;
    d.toll = payPointDialog(universalPanel, "TollPopup", false, true);
    d.fuel = payPointDialog(universalPanel, "FuelPopup", true, false);
    d.restaurant = payPointDialog(universalPanel, "RestaurantPopup", false, true);
    d.restaurant->payAdsButton->gameObject()->setActive(false);  // a break is paid in coins only
    if (holder) {
        holder->tollPopup = d.toll;
        holder->fuelPopup = d.fuel;
        holder->restaurantPopup = d.restaurant;
    }
    return d;
}

}  // namespace content::services
