// ServiceUi.cpp - the road services' interface pieces.
#include "content/ServiceUi.h"

#include "content/UiKit.h"
#include "platform/Joystick.h"
#include "services/FuelSystem.h"
#include "services/PayPointPrompt.h"
#include "services/Popup.h"
#include "services/StuckBusWatch.h"
#include "ui/Game_UIController.h"
#include "ui/TimedNotice.h"
#include "ui/UIAnimator.h"

using namespace eng;
namespace kit = content::ui;

namespace content::services {

namespace {
// The repair offer's card uses this colour too, but is built straight from kit::image: there the
// modal around it is switched on and off, so its card stays active and needs no zoom of its own.
constexpr Color kCard{0.09f, 0.11f, 0.16f, 1};

// A dialog card that zooms in when shown and out when closed.
SceneObject* card(SceneObject* parent, const std::string& name, Vec2 size) {
    auto* c = kit::image(parent, name, kit::kCenter, {0, 0}, size, kCard)->gameObject();
    auto* anim = c->addComponent<UIAnimator>();
    anim->tweanType = TweanType::ZoomIn;
    anim->tweanTime = 0.2f;
    // The card is handed back already inactive, and callers go on adding components and children
    // to it. Nothing in this file activates it again.
    c->setActive(false);
    return c;
}

// A slider used purely as a gauge: the back image carries the Slider, and the coloured child is
// the fillRect it stretches. It starts at 0 without notifying, so building it can't set off a
// value listener.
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

// Builds one card in two variants. `fuel` makes it taller and adds the meter and the pump buttons;
// `wayOut` adds a third button beneath the pay row. The Popup sits on the card itself and is its
// own popupHolder, with the PayPointPrompt beside it on the same object.
Popup* payPointDialog(SceneObject* universalPanel, const std::string& name, bool fuel, bool wayOut) {
    SceneObject* c = card(universalPanel, name, {600, fuel ? 440.0f : 380.0f});
    // Half the card's height, so that positions measured from the centre can be written as
    // distances from the top edge. The captions at top - 140 land at 80 on the 440-high fuel card
    // and at 50 on the 380-high one. Change a card height and this must change with it.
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
        // The pump listeners capture a Ref and test it on each click, so a click does nothing once
        // the Ref no longer leads to a popup.
        Ref<Popup> ref = popup;
        auto* start = kit::button(c, "StartRefuel", "START PUMP", kit::kCenter, {0, -70}, {240, 48}, nullptr,
                                  {0.85f, 0.55f, 0.12f, 1}, 20);
        start->onClick.addPersistentListener([ref] { if (ref) ref->StartRefuel(); });
        auto* stop = kit::button(c, "StopRefuel", "STOP PUMP", kit::kCenter, {0, -70}, {240, 48}, nullptr,
                                 kit::colors::bad, 20);
        stop->onClick.addPersistentListener([ref] { if (ref) ref->StopRefuel(); });
        // Both pump buttons occupy the same rectangle at {0, -70}, so only one may show at a time.
        // The dialog starts with START visible, and the Popup is given both objects.
        stop->gameObject()->setActive(false);
        popup->startRefuelButton = start->gameObject();
        popup->stopRefuelButton = stop->gameObject();
    }
    // With a way out the pay buttons move up from 50 to 96, which clears the 44-high button placed
    // at 34.
    float row = wayOut ? 96 : 50;
    popup->payCoinButton = kit::button(c, "PayCoins", "PAY COINS", kit::kBottom, {-140, row}, {250, 60}, nullptr,
                                       kit::colors::good, 22);
    popup->payAdsButton = kit::button(c, "PayAds", fuel ? "FULL TANK (AD)" : "WATCH AD", kit::kBottom, {140, row},
                                      {250, 60}, nullptr, kit::colors::button, 20);
    // The pay buttons also fill the general left and right slots, the ones buildConfirmPopup uses.
    // Each pair is one Button under two names, so a listener added through either name fires for
    // both.
    popup->leftButton = popup->payCoinButton;
    popup->rightButton = popup->payAdsButton;
    auto* prompt = c->addComponent<PayPointPrompt>();
    prompt->popup = popup;
    prompt->hintText = hint;
    // Without `wayOut`, as in the fuel dialog, wayOutButton is left unassigned. With it, the
    // button starts hidden and the prompt holds the reference needed to show it.
    if (wayOut) {
        auto* w = kit::button(c, "WayOut", "NO, THANKS", kit::kBottom, {0, 34}, {300, 44}, nullptr,
                              {0.35f, 0.35f, 0.4f, 1}, 18);
        w->gameObject()->setActive(false);
        prompt->wayOutButton = w;
    }
    return popup;
}
// Builds a hidden one-line message. The 2.5 seconds are set on its TimedNotice before it is
// deactivated, so whoever shows it only has to activate the object.
SceneObject* notice(SceneObject* parent, const std::string& name, const std::string& text, Vec2 anchor, Vec2 pos) {
    auto* n = kit::image(parent, name, anchor, pos, {460, 56}, kit::colors::panel)->gameObject();
    kit::label(n, "Text", text, 20, kit::kCenter, {0, 0}, {440, 50});
    n->addComponent<TimedNotice>()->seconds = 2.5f;
    n->setActive(false);
    return n;
}

// Builds a pad with a knob scaled to it: a size of 220 gives a knob of 92.4. Pass Key::None for
// the directions that `axes` leaves out.
Joystick* stick(SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, float size, const std::string& caption,
                Joystick::Axes axes, Key left, Key right, Key up, Key down) {
    auto* pad = kit::image(parent, name, anchor, pos, {size, size}, {1, 1, 1, 0.2f});
    auto* knob = kit::image(pad->gameObject(), "Knob", kit::kCenter, {0, 0}, {size * 0.42f, size * 0.42f}, {1, 1, 1, 0.6f});
    // The knob and the caption lie over the pad but take no raycasts, so a touch on them still
    // reaches the pad, which carries the Joystick.
    knob->raycastTarget = false;
    auto* cap = kit::label(pad->gameObject(), "Caption", caption, 14, kit::kBottom, {0, 6}, {size - 8, 20},
                           TextAnchor::MiddleCenter, kit::colors::text, true);
    cap->raycastTarget = false;
    auto* j = pad->gameObject()->addComponent<Joystick>();
    j->handle = knob->getComponent<RectTransform>();
    j->handleRange = 0.6f;
    j->deadZone = 0.08f;
    j->axes = axes;
    j->keyLeft = left;
    j->keyRight = right;
    j->keyUp = up;
    j->keyDown = down;
    pad->gameObject()->setActive(false);
    return j;
}
}  // namespace

// Only the title and the two buttons are filled in; the coin, cost and fuel fields of the Popup
// stay unassigned. Neither button has a listener yet.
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
    // Only the object is hidden: payAdsButton and rightButton still refer to it, so activating it
    // through either would bring the advert choice back.
    d.restaurant->payAdsButton->gameObject()->setActive(false);  // a break is paid in coins only
    // Without a holder the dialogs are still built, and the returned struct is then the caller's
    // way to reach them.
    if (holder) {
        holder->tollPopup = d.toll;
        holder->fuelPopup = d.fuel;
        holder->restaurantPopup = d.restaurant;
    }
    return d;
}

FuelReserveHud buildFuelReserve(SceneObject* canvas, Vec2 anchor, Vec2 pos) {
    FuelReserveHud h;
    auto* w = kit::image(canvas, "FuelReserve", anchor, pos, {320, 84}, {0, 0, 0, 0.45f})->gameObject();
    h.widget = w;
    kit::label(w, "Caption", "FUEL UNITS", 14, kit::kTopLeft, {12, -6}, {120, 18}, TextAnchor::MiddleLeft, kit::colors::dim);
    auto* units = kit::label(w, "Units", "0/5", 28, kit::kLeft, {12, -6}, {70, 34}, TextAnchor::MiddleLeft,
                             kit::colors::accent, true);
    kit::label(w, "NextCaption", "next free", 12, kit::kLeft, {88, 6}, {80, 16}, TextAnchor::MiddleLeft, kit::colors::dim);
    auto* next = kit::label(w, "Countdown", "--:--", 18, kit::kLeft, {88, -14}, {80, 22}, TextAnchor::MiddleLeft,
                            kit::colors::text, true);
    // The notice hangs on the canvas and not on the widget, so it appears near the middle of the
    // screen wherever the widget is placed.
    h.noAdNotice = notice(canvas, "NoAdNotice", "No ad is ready right now - try again soon", kit::kCenter, {0, -160});
    auto* obj = SceneObject::create("FuelSystem", w);
    auto* fs = obj->addComponent<FuelSystem>();
    fs->fuelText = units;
    fs->timeText = next;
    fs->noAdsAvaliablePopup = h.noAdNotice;
    h.fuelSystem = fs;
    Ref<FuelSystem> ref = fs;
    h.use = kit::button(w, "UseUnit", "USE", kit::kRight, {-70, 0}, {64, 52}, nullptr, {0.85f, 0.55f, 0.12f, 1}, 18);
    h.use->onClick.addPersistentListener([ref] { if (ref) ref->UseFuel(); });
    h.getUnit = kit::button(w, "GetUnit", "+1 AD", kit::kRight, {-6, 0}, {60, 52}, nullptr, kit::colors::button, 14);
    h.getUnit->onClick.addPersistentListener([ref] { if (ref) ref->GiveFuel(); });
    return h;
}

// `reserve` may be null: the offer is still built, but the fuel button then has no click listener
// and no refill is bound.
RepairOfferHud buildRepairOffer(SceneObject* canvas, FuelSystem* reserve) {
    RepairOfferHud h;
    auto* modal = kit::modal(canvas, "RepairOffer", {0, 0, 0, 0.5f});
    modal->setActive(false);
    h.parentUI = modal;
    SceneObject* c = kit::image(modal, "Card", kit::kCenter, {0, 0}, {600, 400}, kCard)->gameObject();
    h.paymentUI = c;
    kit::label(c, "Title", "ROAD RESCUE", 32, kit::kTop, {0, -34}, {560, 44}, TextAnchor::MiddleCenter, kit::colors::accent,
               true);
    auto* reason = kit::label(c, "Reason", "", 22, kit::kTop, {0, -84}, {560, 32});
    kit::label(c, "Offer", "A helicopter can lift your bus back to the road.", 18, kit::kTop, {0, -120}, {560, 28},
               TextAnchor::MiddleCenter, kit::colors::dim);
    h.callHelicopter = kit::button(c, "CallHelicopter", "CALL HELICOPTER (AD)", kit::kCenter, {0, -10}, {400, 60}, nullptr,
                                   kit::colors::good, 22);
    h.useFuel = kit::button(c, "UseFuelUnit", "USE A FUEL UNIT", kit::kCenter, {0, -80}, {400, 50}, nullptr,
                            {0.85f, 0.55f, 0.12f, 1}, 20);
    // Hidden at first; the watch receives this object further down as useFuelButton.
    h.useFuel->gameObject()->setActive(false);
    h.notNow = kit::button(c, "NotNow", "NOT NOW", kit::kBottom, {0, 36}, {220, 44}, nullptr, {0.35f, 0.35f, 0.4f, 1}, 18);

    // A canvas of its own, not a child of the modal, so closing the offer doesn't take the
    // repairing screen away with it.
    auto* repairing = kit::canvas("RepairingScreen", 60);
    kit::modal(repairing, "Backdrop", {0.05f, 0.06f, 0.08f, 0.92f});
    kit::label(repairing, "Text", "Repairing your bus...", 36, kit::kCenter, {0, 0}, {700, 60});
    repairing->setActive(false);
    h.repairingScreen = repairing;

    // The watch sits on the canvas because the modal starts inactive, and the component that opens
    // the offer has to live outside it.
    auto* watch = canvas->addComponent<StuckBusWatch>();
    watch->reasonText = reason;
    watch->useFuelButton = h.useFuel->gameObject();
    h.watch = watch;
    Ref<StuckBusWatch> w = watch;
    h.notNow->onClick.addPersistentListener([w] { if (w) w->Dismiss(); });
    if (reserve) {
        Ref<FuelSystem> fs = reserve;
        h.useFuel->onClick.addPersistentListener([fs] { if (fs) fs->UseFuel(); });
        // The refill follows the reserve's OnFuelUse and not the click above, so a unit spent
        // through the reserve widget's USE button, which calls the same UseFuel, takes this path
        // too. Building a second offer on the same reserve would add a second listener.
        reserve->OnFuelUse.addPersistentListener([w] { if (w) w->RoadsideRefill(); });
    }
    return h;
}

// The root stays active while the sticks, the button, the hint and the timer are each hidden on
// their own, so showing the controls means activating each piece. No listener is bound to SET DOWN
// here.
HelicopterHud buildHelicopterControls(SceneObject* canvas) {
    HelicopterHud h;
    auto* root = kit::fill(canvas, "HelicopterControls");
    h.leftRight = stick(root, "MoveStick", kit::kBottomLeft, {40, 50}, 220, "MOVE  (W A S D)", Joystick::Axes::Both, Key::A,
                        Key::D, Key::W, Key::S);
    h.upDown = stick(root, "ClimbStick", kit::kBottomRight, {-40, 50}, 180, "UP / DOWN  (R F)", Joystick::Axes::VerticalOnly,
                     Key::None, Key::None, Key::R, Key::F);
    // The offset of 260 is the climb stick's margin of 40, its width of 180 and a gap of 40;
    // resizing that stick means moving this one.
    h.rotation = stick(root, "TurnStick", kit::kBottomRight, {-260, 50}, 150, "TURN  (Q E)", Joystick::Axes::HorizontalOnly,
                       Key::Q, Key::E, Key::None, Key::None);
    // above the run's dashboard and below its guide line
    auto* btn = kit::button(root, "SetDownButton", "SET DOWN", kit::kBottom, {0, 130}, {240, 64}, nullptr, kit::colors::good, 24);
    h.setDown = btn;
    // setDown and helicopterBtn are the same button: the first for binding clicks, the second for
    // showing and hiding it.
    h.helicopterBtn = btn->gameObject();
    h.helicopterBtn->setActive(false);
    h.setDownHint = kit::label(root, "SetDownHint", "Lower the bus to the ground first", 20, kit::kBottom, {0, 204}, {520, 30},
                               TextAnchor::MiddleCenter, kit::colors::accent, true);
    h.setDownHint->gameObject()->addComponent<TimedNotice>()->seconds = 2.0f;
    h.setDownHint->gameObject()->setActive(false);
    h.timerText = kit::label(root, "FlightTime", "00:00", 40, kit::kTop, {0, -124}, {240, 50}, TextAnchor::MiddleCenter,
                             kit::colors::accent, true);
    h.timerText->gameObject()->setActive(false);

    // The overlay has its own canvas, so it can cover the screen whether or not the flight
    // controls are showing. Its text is returned separately so the wording can change between
    // uses.
    auto* overlay = kit::canvas("HelicopterOverlay", 55);
    kit::modal(overlay, "Backdrop", {0.04f, 0.05f, 0.07f, 0.9f});
    h.loadingPanelTxt = kit::label(overlay, "Text", "Calling Helicopter", 36, kit::kCenter, {0, 0}, {700, 60});
    overlay->setActive(false);
    h.repairScene = overlay;
    return h;
}

}  // namespace content::services
