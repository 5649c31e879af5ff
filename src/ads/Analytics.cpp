#include "ads/Analytics.h"

// Each hook does nothing until a reporting service is attached.
void Analytics::AppOpenEvent() {}
void Analytics::MultiplayerGamePlayEvent() {}
void Analytics::SinglePlayerGamePlayEvent() {}
void Analytics::CarPurchaseEvent(std::string) {}
