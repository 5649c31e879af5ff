// The version check in front of online play, against the remote configuration document that a
// real bus-server serves (its /config.json): the testing flag, maintenance, the exact version
// texts of the running platform, a failed fetch and TRY AGAIN; and the ad gate's counts.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/EngineFixture.h"
#include "common/PumpUntil.h"
#include "common/GlobalState.h"
#include "common/LogLines.h"
#include "config/VersionChecker.h"
#include "content/BuildList.h"
#include "platform/App.h"
#include "platform/Network.h"
#include "platform/Scene.h"
#include "platform/Settings.h"
#include "server/ChildProcess.h"

using namespace eng;

namespace {

class VersionCheck : public EngineTest {
protected:
    svc::ChildProcess server;
    uint16_t http = 0;
    std::string docPath;

    void SetUp() override {
        EngineTest::SetUp();
        resetGlobal();
        docPath = (dir_ / "config.json").string();
        writeDoc(R"({"gameName":"Dhaka Bus","desktopVersion":"1.0.0","androidVersion":"1.0.0"})");
        http = svc::freePort(SOCK_STREAM);
        ASSERT_TRUE(server.start({svc::busServerPath(), "--listen", "127.0.0.1", "--port", std::to_string(svc::freePort()),
                                  "--http-port", std::to_string(http), "--config-doc", docPath}));
        ASSERT_TRUE(server.waitForOutput("listening", 10)) << server.output();
        ASSERT_TRUE(content::registerBuildList());
    }
    void TearDown() override {
        Network::disconnect();
        App::setPlatformForTests(RuntimePlatform::Other);
        BuildList::clear();
        EngineTest::TearDown();
    }
    void writeDoc(const std::string& text) { std::ofstream(docPath) << text; }
    // The main menu with the check switched on (isTesting 0) against `url`.
    VersionChecker* menu(const std::string& url) {
        Settings::setInt("isTesting", 0);
        Settings::setString("remoteConfigUrl", url);
        EXPECT_TRUE(SceneManager::loadScene("MainMenu"));
        Engine::runFrames(2);
        return findObjectOfType<VersionChecker>();
    }
    std::string docUrl() const { return "http://127.0.0.1:" + std::to_string(http) + "/config.json"; }
    bool until(const std::function<bool()>& done, double seconds = 5) { return pumpUntil(done, seconds); }
    static bool on(const Ref<SceneObject>& o) { return o && o->activeSelf(); }
    // One press of ONLINE; true when online play started (a connection to the service).
    bool pressOnline(VersionChecker* vc) {
        vc->PlayMultiplayer();
        return until([&] { return Network::isConnected() || on(vc->mismatchPanel) || on(vc->failedPanel) || on(vc->maintainancePanel); }) &&
               Network::isConnected();
    }
};

TEST_F(VersionCheck, WithTheTestingFlagNothingIsFetchedAndOnlinePlayStarts) {
    Settings::setInt("isTesting", 1);
    Settings::setString("remoteConfigUrl", "http://127.0.0.1:9/never.json");
    ASSERT_TRUE(SceneManager::loadScene("MainMenu"));
    Engine::runFrames(2);
    auto* vc = findObjectOfType<VersionChecker>();
    ASSERT_TRUE(vc);
    LogLines log;
    EXPECT_TRUE(pressOnline(vc));
    EXPECT_EQ(log.count("Not checking version because is testing is On"), 1);
    EXPECT_FALSE(on(vc->checkerPanel));
}

TEST_F(VersionCheck, TheRunningPlatformsVersionIsComparedExactly) {
    struct Case { RuntimePlatform platform; const char* doc; bool online; } cases[] = {
        {RuntimePlatform::Other, R"({"desktopVersion":"1.0.0"})", true},
        {RuntimePlatform::Other, R"({"desktopVersion":"1.0.0 "})", false},   // a trailing space
        {RuntimePlatform::Other, R"({"androidVersion":"1.0.0"})", false},    // no member for this platform
        {RuntimePlatform::Android, R"({"androidVersion":"1.0.0","desktopVersion":"9"})", true},
        {RuntimePlatform::IPhonePlayer, R"({"iOSVersion":"1.0.0A"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        Network::disconnect();
        App::setPlatformForTests(c.platform);
        writeDoc(c.doc);
        VersionChecker* vc = menu(docUrl());
        ASSERT_TRUE(vc);
        EXPECT_EQ(pressOnline(vc), c.online);
        EXPECT_EQ(on(vc->mismatchPanel), !c.online);
        EXPECT_FALSE(on(vc->checkerPanel) && c.online) << "the checker closes when online play starts";
    }
}

TEST_F(VersionCheck, MaintenanceWinsOverAMatchingVersion) {
    writeDoc(R"({"desktopVersion":"1.0.0","isMaintaining":true})");
    VersionChecker* vc = menu(docUrl());
    EXPECT_FALSE(pressOnline(vc));
    EXPECT_TRUE(on(vc->maintainancePanel));
    EXPECT_FALSE(on(vc->mismatchPanel));
}

TEST_F(VersionCheck, AFailedFetchOffersTryAgainWhichChecksAfresh) {
    VersionChecker* vc = menu("http://127.0.0.1:" + std::to_string(svc::freePort(SOCK_STREAM)) + "/config.json");
    LogLines log;
    EXPECT_FALSE(pressOnline(vc));
    EXPECT_TRUE(on(vc->failedPanel));
    EXPECT_EQ(log.count("Something went wrong after downloading remote json."), 1);
    // an unreadable document fails the same way
    vc->remoteSecretWordsUrl = docUrl();
    writeDoc("not json");
    vc->TryAgain();
    EXPECT_FALSE(on(vc->failedPanel));
    EXPECT_TRUE(on(vc->checkerPanel));
    ASSERT_TRUE(until([&] { return on(vc->failedPanel); }));
    // the server's document fixed: the next try goes online
    writeDoc(R"({"desktopVersion":"1.0.0"})");
    vc->TryAgain();
    EXPECT_TRUE(until([] { return Network::isConnected(); }));
}

TEST_F(VersionCheck, TheAdGateCountsToItsLimitAndOpensOnTheLast) {
    VersionChecker* vc = menu(docUrl());
    vc->adLimitToPlayMultiplayer = 3;
    vc->PlayMultiplayer();  // no ad can be shown here: the loading notice, the button usable
    EXPECT_TRUE(on(vc->adloadingPanel));
    EXPECT_TRUE(vc->multiplayerBtn->interactable());
    const char* texts[] = {"1/3", "2/3", "3/3"};
    for (int i = 0; i < 3; ++i) {
        vc->IncreamentAdWatchCount();
        EXPECT_EQ(vc->sliveValueTxt->text, texts[i]);
        EXPECT_FLOAT_EQ(vc->watchAdProgressSlider->value(), float(i + 1) / 3.0f);
        EXPECT_EQ(Network::isConnected() || on(vc->checkerPanel), i == 2) << "the third grant starts the check";
    }
    EXPECT_TRUE(until([] { return Network::isConnected(); }));

    // on testing the gate starts open, whatever its limit; a limit of 0 goes straight to the check
    auto* host = SceneObject::create("Gate");
    auto* gate = host->addComponent<VersionChecker>();
    gate->isOnTesting = true;
    gate->adLimitToPlayMultiplayer = 7;
    gate->sliveValueTxt = vc->sliveValueTxt;
    gate->watchAdProgressSlider = vc->watchAdProgressSlider;
    Engine::runFrames(1);
    EXPECT_EQ(gate->sliveValueTxt->text, "1/1");
    EXPECT_FLOAT_EQ(gate->watchAdProgressSlider->value(), 1.0f);
    EXPECT_EQ(gate->adWatchedCount, 7);
}

}  // namespace
