// VersionChecker.cpp - the ad gate and the version check in front of online play.
#include "config/VersionChecker.h"

#include "ads/AdManager.h"
#include "online/LobbyController.h"
#include "platform/Log.h"
#include "state/Global.h"
#include "ui/UIAnimator.h"

namespace {
void show(const eng::Ref<eng::SceneObject>& o, bool on) {
    if (o) o->setActive(on);
}
}  // namespace

void VersionChecker::setButton(bool interactable) {
    if (multiplayerBtn) multiplayerBtn->setInteractable(interactable);
}

// Setting the count equal to the limit makes the next PlayMultiplayer skip the ads and go straight
// to the version check.
void VersionChecker::start() {
    if (!isOnTesting) return;
    setButton(true);
    adWatchedCount = adLimitToPlayMultiplayer;
    if (watchAdProgressSlider) watchAdProgressSlider->setValue(1);
    if (sliveValueTxt) sliveValueTxt->setText("1/1");
}

void VersionChecker::connect() {
    if (lobbyController) lobbyController->ConnectToServer();
    else eng::Log::warning("VersionChecker: no lobby controller to go online with");
}

void VersionChecker::Btn_Play() { CheckVersion(); }

// The button comes back without waiting for the check to end, so a second press can overlap a
// running download; UpdateLocalCache sorts that out through request_.
void VersionChecker::CheckVersion() {
    startRoutine(UpdateLocalCache());
    setButton(true);
}

eng::Routine VersionChecker::UpdateLocalCache() {
    if (isTesting) {
        eng::Log::info("Not checking version because is testing is On");
        connect();
        co_return;
    }
    show(checkerPanel, true);
    std::string documentText;
    if (request_) request_->cancel();  // a second press: only the newest request counts
    eng::HttpRequestPtr request = eng::Http::get(remoteSecretWordsUrl);
    // The member names the newest request and the local copy names this routine's own. Comparing
    // them after the wait tells a routine that it has been overtaken, so it leaves the panels and
    // request_ to its successor.
    request_ = request;
    eng::AsyncOp op = request->op;
    co_await eng::Await{op};
    if (request_ != request) co_return;  // a newer check took over
    // A failed download leaves the text empty and so ends in the same failure branch as a document
    // that does not parse.
    if (request->response.ok()) documentText = request->response.body;
    GameConfig document;
    if (!documentText.empty() && GameConfig::FromJson(documentText, document)) {
        decide(document, eng::App::platform());
    } else {
        show(failedPanel, true);
        eng::Log::error("Something went wrong after downloading remote json.");
    }
    request_.reset();
}

// Maintenance is tested first, so it blocks even a build whose version matches. Versions are
// compared as plain text for equality, with no ordering: installed "1.2" against a document's
// "1.2.0" is a mismatch, and so is an installed version newer than the document's.
void VersionChecker::decide(const GameConfig& document, eng::RuntimePlatform platform) {
    if (document.isMaintaining) {
        show(maintainancePanel, true);
        return;
    }
    const std::string* installed = &gameConfig.desktopVersion;
    const std::string* current = &document.desktopVersion;
    if (platform == eng::RuntimePlatform::Android) {
        installed = &gameConfig.androidVersion;
        current = &document.androidVersion;
    } else if (platform == eng::RuntimePlatform::IPhonePlayer) {
        installed = &gameConfig.iOSVersion;
        current = &document.iOSVersion;
    }
    if (*installed == *current) {
        show(checkerPanel, false);
        connect();
    } else {
        show(mismatchPanel, true);
    }
}

void VersionChecker::CheckInEditor(const GameConfig& config, const std::string& versionCheckingJson) {
    decide(config, eng::RuntimePlatform::Android);
    GameConfig unused;
    if (versionCheckingJson.empty() || !GameConfig::FromJson(versionCheckingJson, unused)) {
        show(failedPanel, true);
        eng::Log::error("Something went wrong after downloading remote json.");
    }
}

// Starts the routine directly rather than through CheckVersion, so the button's state is left
// alone.
void VersionChecker::TryAgain() {
    show(failedPanel, false);
    startRoutine(UpdateLocalCache());
}

void VersionChecker::GotoStore() {
    switch (eng::App::platform()) {
        case eng::RuntimePlatform::Android: eng::App::openURL(Global::playStoreBase + androidPackageID); break;
        case eng::RuntimePlatform::IPhonePlayer: eng::App::openURL(Global::appStoreBase + iOSID); break;
        default: break;  // no store of this game on other platforms
    }
}

void VersionChecker::GotoStorePage() {
    eng::App::openURL(eng::App::platform() == eng::RuntimePlatform::IPhonePlayer ? Global::appStoreUrl : Global::playStoreUrl);
}

void VersionChecker::Exit() { eng::App::quit(); }

// --- the ad gate ------------------------------------------------------------------------------
void VersionChecker::PlayMultiplayer() {
    // Disabled so that a second press cannot ask for another ad while one is pending. Each way out
    // must enable it again: CheckVersion, the three ad callbacks, or the branch below for an ad
    // that was not shown.
    setButton(false);
    if (adWatchedCount >= adLimitToPlayMultiplayer) {
        CheckVersion();
        return;
    }
    AdManager* ads = AdManager::instance.get();
    // The callbacks run later, so each tests this reference before touching the checker.
    eng::Ref<VersionChecker> self(this);
    bool shown = ads && ads->ShowGoogleRewardAdReturn([self] { if (self) self->IncreamentAdWatchCount(); },
                                                      [self] { if (self) self->ResetMultiplayerButton(); },
                                                      [self] { if (self) self->OnAdFailedAction(); });
    if (shown) return;
    setButton(true);
    show(adloadingPanel, true);
    if (autoPanelDisable) startRoutine(DisableAdLoadingPanel());
}

// With a limit of 3, the first ad sets the slider to about 0.33 and the text to "1/3"; the third
// fills the bar and starts the version check without another press.
void VersionChecker::IncreamentAdWatchCount() {
    ++adWatchedCount;
    setButton(true);
    // The limit defaults to 0, which must not become the divisor.
    if (watchAdProgressSlider && adLimitToPlayMultiplayer > 0)
        watchAdProgressSlider->setValue(float(adWatchedCount) / float(adLimitToPlayMultiplayer));
    if (sliveValueTxt) sliveValueTxt->setText(std::to_string(adWatchedCount) + "/" + std::to_string(adLimitToPlayMultiplayer));
    if (adWatchedCount >= adLimitToPlayMultiplayer) CheckVersion();
}

void VersionChecker::ResetMultiplayerButton() { setButton(true); }

void VersionChecker::OnAdFailedAction() {
    show(adFailedPanel, true);
    setButton(true);
}

// The wait uses real time, so it also elapses while game time is stopped. The panel is tested
// afterwards because it may have gone during those seconds.
eng::Routine VersionChecker::DisableAdLoadingPanel() {
    co_await eng::WaitForSecondsRealtime{5.0f};
    if (!adloadingPanel) co_return;
    if (UIAnimator* anim = adloadingPanel->getComponent<UIAnimator>()) anim->PlayPanelDisableUIEffect();
    else adloadingPanel->setActive(false);
}
