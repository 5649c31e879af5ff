/*
 * Remembers the balance last written and formats text only when it differs; starting from -1, even
 * a balance of 0 gets written.
 */
#include "ui/CoinLabel.h"

#include "state/CurrencyController.h"
#include "state/Global.h"

void CoinLabel::start() {
    if (!label) label = getComponent<eng::Text>();
    update();
}

void CoinLabel::update() {
    if (!label || shown_ == Global::totalCoin) return;
    shown_ = Global::totalCoin;
    label->setText(CurrencyController::CacualateToShort(float(Global::totalCoin)));
}
