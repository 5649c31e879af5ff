// VersionChecker.h - the gate in front of online play: a number of watched rewarded ads (with
// a progress bar), then the remote configuration document, fetched over HTTP, which may say
// the service is under maintenance or that this build is outdated; only when the installed
// version matches does online play start (LobbyController::ConnectToServer).
//
// The document's version is compared with the installed one of the running platform: Android,
// iOS, and, for every other platform, the document's desktopVersion (without it a desktop
// build would never get past the check).
//
// Fields a scene sets: the panels, remoteSecretWordsUrl, gameConfig (the installed versions),
// lobbyController, isTesting (when set, no document is fetched), multiplayerBtn, the ad
// gate's slider, text and panels, adLimitToPlayMultiplayer, isOnTesting, autoPanelDisable,
// iOSID. Nothing of a document survives between checks.
#pragma once

#include <string>

#include "config/GameConfig.h"
#include "platform/App.h"
#include "platform/Http.h"
#include "platform/Routine.h"
#include "platform/SceneObject.h"
#include "platform/Ui.h"

class LobbyController;

class VersionChecker : public eng::Behaviour {
public:
    eng::Ref<eng::SceneObject> checkerPanel, mismatchPanel, failedPanel, maintainancePanel;
    std::string remoteSecretWordsUrl;  // the remote configuration document
    GameConfig gameConfig;             // the installed build's versions
    eng::Ref<LobbyController> lobbyController;
    bool isTesting = true;             // no document is fetched: online play starts at once
    eng::Ref<eng::Button> multiplayerBtn;
    eng::Ref<eng::Slider> watchAdProgressSlider;
    eng::Ref<eng::SceneObject> adFailedPanel, adloadingPanel;
    eng::Ref<eng::Text> sliveValueTxt;
    int adLimitToPlayMultiplayer = 0;  // ads to watch before online play opens
    bool isOnTesting = false;          // the ad gate starts open
    bool autoPanelDisable = false;     // the ad-loading panel hides itself after 5 s
    int adWatchedCount = 0;            // this menu visit only; never saved
    std::string androidPackageID = "com.Palomerra.KorvoLocal";
    std::string iOSID;

    void Btn_Play();          // CheckVersion
    void PlayMultiplayer();   // the ad gate, then CheckVersion
    void CheckVersion();      // starts the check and makes the button usable again
    eng::Routine UpdateLocalCache();
    void TryAgain();          // the failed panel's button
    void GotoStore();         // this app's store page
    void GotoStorePage();     // the maker's page
    void Exit();
    // The decision for a given document (the Android comparison), as the check makes it.
    void CheckInEditor(const GameConfig& config, const std::string& versionCheckingJson);

    // The gate's actions.
    void IncreamentAdWatchCount();
    void ResetMultiplayerButton();
    void OnAdFailedAction();
    eng::Routine DisableAdLoadingPanel();

    void start() override;

private:
    void decide(const GameConfig& document, eng::RuntimePlatform platform);
    void connect();
    void setButton(bool interactable);
    eng::HttpRequestPtr request_;
};
