// A headless engine with the deployment's ad key installed and quick house-ad timings:
// loads take 0.5 s, failed loads retry after 2 s, the panel counts down 5 s.
#pragma once

#include "common/EngineFixture.h"
#include "platform/Ads.h"
#include "platform/Settings.h"
#include "state/Catalogue.h"

class AdsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        saved_ = GameContent::get();
        GameContent c = saved_;
        c.deployment.adAppKey = "test-app-key";
        GameContent::install(c);
        eng::Settings::setFloat("ads.loadDelay", 0.5f);
        eng::Settings::setFloat("ads.retryDelay", 2.0f);
        eng::Settings::setFloat("ads.countdown", 5.0f);
    }
    void TearDown() override {
        EngineTest::TearDown();
        GameContent::install(saved_);
    }
    // Runs frames until pred holds; false when it did not within `seconds` of virtual time.
    static bool runUntil(const std::function<bool()>& pred, double seconds = 10.0) {
        return eng::Engine::runUntil(pred, seconds);
    }

    GameContent saved_;
};
