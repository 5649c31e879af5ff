// LoadingScreen.cpp - the busy overlay.
#include "career/LoadingScreen.h"

eng::Ref<LoadingScreen> LoadingScreen::instance;

void LoadingScreen::awake() {
    if (!instance) instance = this;
}

void LoadingScreen::onDestroy() {
    // Only the registered screen clears the reference, so destroying a later copy leaves the first
    // one reachable through instance.
    if (instance.get() == this) instance.reset();
}

void LoadingScreen::ShowLoading() {
    if (loadingScreen) loadingScreen->setActive(true);
}

void LoadingScreen::HideLoading() {
    if (loadingScreen) loadingScreen->setActive(false);
}
