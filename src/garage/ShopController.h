// ShopController.h - the garage's transactions: turns the bus being looked at into an offer
// (rent it for an ad, select it, earn coins by an ad, or buy it), confirms it in the garage's
// dialog and carries it out on the save records; also applies a colour to the current bus.
//
// Every transaction but renting saves at once. Buying checks the coins and the ownership again
// at the moment of buying, and one "BUY NOW" dialog pays at most once however often its button
// is pressed. A rewarded ad that is not available, or closed early, leaves the dialog open and
// changes nothing (one log line).
#pragma once

#include "platform/SceneObject.h"

class ShopController : public eng::Behaviour {
public:
    static constexpr int kAdCoins = 1000;  // coins for watching an ad

    void BuyVehicle();   // the bus buy button: opens the dialog with the offer
    void OnBuySkin();    // the colour select button: offers the chosen colour
    void BuyBus();       // "BUY NOW": buys the chosen bus
    void SelectBus();    // "SELECT", and a brand click: the chosen bus becomes the current bus
    void RentCar();      // "WATCH": rents the chosen bus for a rewarded ad
    void OnAddCoin();    // "WATCH ADS": coins for a rewarded ad
    void GiveAdsCoin();  // the ad's reward
    void SelectSkin();   // "SELECT" of the colour offer: paints the current bus
    void OnOK();
    void OnCancel();

private:
    void closeDialog();
    void buyOnce(int offer);
    int offer_ = 0;         // counts the purchase dialogs opened
    int paidOffer_ = -1;    // the dialog that has paid
};
