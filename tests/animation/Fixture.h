// The shared headless engine fixture, plus a recorder of the warnings and errors that the
// animation, navigation and tween facilities write, and a way to run seconds of frames.
#pragma once

#include <string>
#include <vector>

#include "common/EngineFixture.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"

class HeadlessTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();  // 60 virtual frames per second
        logId_ = eng::Log::subscribe([this](eng::LogLevel level, const std::string& line) {
            if (level != eng::LogLevel::Info) warnings.push_back(line);
        });
    }
    void TearDown() override {
        eng::Log::unsubscribe(logId_);
        eng::Time::setTimeScale(1);
        EngineTest::TearDown();
    }
    // Runs whole frames covering `seconds` of real (virtual) time.
    static void run(double seconds) { eng::Engine::runFrames(int(seconds * 60.0 + 0.5)); }

    std::vector<std::string> warnings;

private:
    int logId_ = 0;
};
