// RegionView.cpp - a region button.
#include "online/RegionView.h"

#include "online/MultiplayerController.h"
#include "platform/Log.h"
#include "ui/Controller.h"

// Labels a region button and hands its region to the menu's MultiplayerController when pressed.
// SetUp must come first, as JoinMultiplayer sends the region string it stored.
void RegionView::SetUp(const std::string& rgn) {
    region = rgn;
    if (regionText) regionText->setText(rgn);
}

void RegionView::JoinMultiplayer() {
    MultiplayerController* mc = Controller::self ? Controller::self->multiplayerController.get() : nullptr;
    if (!mc) {
        eng::Log::warning("RegionView: the menu has no multiplayer controller");
        return;
    }
    mc->UpdateRegion(region);
}
