// PayPointPrompt.cpp - opening a pay point's dialog and keeping it current.
#include "services/PayPointPrompt.h"

#include "ads/AdManager.h"
#include "platform/Vehicle.h"
#include "state/Global.h"
#include "ui/Game_UIController.h"

using namespace eng;

namespace {
// Opens the dialog that matches a pay point when that pay point holds the bus, then keeps its
// way-out button, ad button and hint current. The handler added by attach picks a popup by
// passType, finds the PayPointPrompt on that popup's object and calls Open, which fills the popup
// and binds the buttons to the pay point. From then on update runs refresh for as long as the pay
// point holds the bus. The shown... fields remember what is on screen, and Open resets them so
// that its own refresh starts from a known state.
bool adReady() { return AdManager::instance && AdManager::instance->CheckRewardAdReadiness(); }

std::string coins(int n) { return std::to_string(n) + (n == 1 ? " coin" : " coins"); }

std::string titleFor(const TriggerPass& p) {
    switch (p.passType) {
        case TriggerPass::PassType::TollPlaza: return "TOLL PLAZA\nThe toll is " + coins(p.CoinCost());
        case TriggerPass::PassType::FuelStation:
            return "FUEL STATION\n" + coins(int(p.amount)) + " a litre - pump, then pay";
        case TriggerPass::PassType::Restaurant: return "RESTAURANT\nA meal break costs " + coins(p.CoinCost());
    }
    return {};
}

void setLabel(Button* b, const std::string& text) {
    if (!b) return;
    if (auto* t = b->gameObject()->getComponentInChildren<Text>(true)) t->setText(text);
}
}  // namespace

void PayPointPrompt::attach(TriggerPass* pass) {
    if (!pass) return;
    Ref<TriggerPass> ref = pass;
    // The controller and the dialog are looked up when the hold happens, not here, so a pay point
    // can be attached before Game_UIController exists. A hold that finds no controller or no
    // dialog simply opens nothing.
    pass->onHold.addPersistentListener([ref] {
        TriggerPass* tp = ref.get();
        Game_UIController* ui = Game_UIController::instance.get();
        if (!tp || !ui) return;
        Popup* dialog = tp->passType == TriggerPass::PassType::FuelStation ? ui->fuelPopup.get()
                        : tp->passType == TriggerPass::PassType::TollPlaza ? ui->tollPopup.get()
                                                                            : ui->restaurantPopup.get();
        if (!dialog) return;
        if (auto* prompt = dialog->getComponent<PayPointPrompt>()) prompt->Open(tp);
    });
}

void PayPointPrompt::Open(TriggerPass* pass) {
    Popup* p = popup.get();
    if (!p || !pass) return;
    pass_ = pass;
    // One dialog at a time on the shared panel: whatever else it holds (the pause card) steps aside.
    if (SceneObject* panel = gameObject()->parentObject()) {
        Transform& t = panel->transform();
        for (int i = 0; i < t.childCount(); ++i)
            if (SceneObject* c = t.child(i)->gameObject(); c != gameObject()) c->setActive(false);
    }
    Ref<Popup> dialog = p;
    Ref<TriggerPass> tp = pass;
    bool isFuel = pass->passType == TriggerPass::PassType::FuelStation;
    // Restaurants have no ad payment: the button starts disabled here, and refresh skips them as
    // well.
    shownAdReady_ = pass->passType != TriggerPass::PassType::Restaurant && adReady();
    // Fuel opens at a cost of 0 because its price grows with the litres pumped, while the other
    // kinds show their full CoinCost() at once.
    p->Show(titleFor(*pass), float(Global::totalCoin), isFuel ? 0.0f : float(pass->CoinCost()), pass,
            [tp, dialog] { if (tp) tp->OnPayCoins(dialog.get()); },
            [tp, dialog] { if (tp) tp->OnPayAds(dialog.get()); }, shownAdReady_);
    // This has to follow Show, which sets the popup's triggerPass: StopRefuel and SetRefuel both
    // act on it. A tank holding 30 of 120 gives 0.25, shown as "25%".
    if (isFuel) {
        p->StopRefuel();  // idle: start shown, pay buttons live
        if (VehicleController* bus = pass->targetVehicle.get())
            p->SetRefuel(bus->fuelTank() / bus->fuelTankCapacity());
    }
    if (Button* w = wayOutButton.get()) {
        // The same button serves one pay point after another. Without the removal, a click would
        // also run OnWayOut for those opened earlier.
        w->onClick.removeAllListeners();
        w->onClick.addListener([tp, dialog] { if (tp) tp->OnWayOut(dialog.get()); });
        setLabel(w, pass->passType == TriggerPass::PassType::Restaurant ? "NO, THANKS" : "PAY WHAT I HAVE");
    }
    // No real hint has the value -1, so the refresh below sets up the way-out button and writes
    // the hint even if the new hint equals the last one shown.
    shownHint_ = -1;
    refresh();
}

void PayPointPrompt::update() {
    if (pass_ && pass_->HoldsBus()) refresh();
}

// Cheap while nothing changes: texts are rebuilt only when what they say changes.
void PayPointPrompt::refresh() {
    TriggerPass* tp = pass_.get();
    if (!tp) return;
    bool wayOut = tp->WayOutOffered();
    // Runs when the visibility has to change, or on the first refresh after Open, so a toll label
    // gets its amount even if the button was already active.
    if (Button* w = wayOutButton.get(); w && (w->gameObject()->activeSelf() != wayOut || shownHint_ < 0)) {
        w->gameObject()->setActive(wayOut);
        if (wayOut && tp->passType == TriggerPass::PassType::TollPlaza)
            setLabel(w, "PAY WHAT I HAVE (" + std::to_string(tp->WayOutCost()) + ")");
    }
    shownWayOut_ = wayOut;
    Popup* p = popup.get();
    // Skipped while fuel is running, because StartRefuel has switched the pay buttons off for that
    // time.
    if (p && tp->passType != TriggerPass::PassType::Restaurant && !tp->startRefill) {
        bool ready = adReady();
        if (ready != shownAdReady_ && p->rightButton) p->rightButton->setInteractable(ready);
        shownAdReady_ = ready;
    }
    // 0 nothing to say, 1 the coins are short, 2 the coins pay for no (more) fuel
    int hint = 0;
    if (tp->passType == TriggerPass::PassType::FuelStation) {
        // The pump is out of reach when one more litre would cost more than the player owns. With
        // 20 coins already due at 5 a litre, 24 coins give the hint (25 > 24) and 25 coins do not.
        // A full tank gives no hint.
        if (!tp->startRefill && tp->CoinCost() + int(tp->amount) > Global::totalCoin &&
            tp->targetVehicle && tp->targetVehicle->fuelTank() < tp->targetVehicle->fuelTankCapacity())
            hint = 2;
    } else if (!tp->CanPayCoins()) {
        hint = 1;
    }
    if (hint != shownHint_ && hintText) {
        hintText->setText(hint == 1 ? "Not enough coins" + std::string(shownAdReady_ ? ": watch an ad to pay" : "")
                          : hint == 2 ? "Your coins pay for no more fuel" : "");
    }
    shownHint_ = hint;
}
