// A headless engine with its own temporary data and config folders, fresh for every test, and
// a log recorder for the warnings the animation facilities write.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("bus-anim-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        eng::EngineConfig cfg;
        cfg.headless = true;
        cfg.headlessFrameSeconds = 1.0 / 60.0;
        cfg.dataDir = (dir_ / "data").string();
        cfg.configDir = (dir_ / "config").string();
        eng::Engine::init(cfg);
        logId_ = eng::Log::subscribe([this](eng::LogLevel level, const std::string& line) {
            if (level != eng::LogLevel::Info) warnings.push_back(line);
        });
    }
    void TearDown() override {
        eng::Log::unsubscribe(logId_);
        eng::Time::setTimeScale(1);
        eng::Engine::shutdown();
        std::filesystem::remove_all(dir_);
    }
    // Runs whole frames covering `seconds` of real (virtual) time.
    static void run(double seconds) { eng::Engine::runFrames(int(seconds * 60.0 + 0.5)); }

    std::vector<std::string> warnings;
    std::filesystem::path dir_;

private:
    int logId_ = 0;
};
