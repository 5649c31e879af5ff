// A headless engine with its own temporary data and config folders, fresh for every test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Engine.h"

// Gives each test its own engine on a folder named after the process id and the running test.
// Shutdown comes before the folder is deleted, so the engine has stopped by the time its files go.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("bus-engine-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a folder left by an earlier run may already have this
        // name.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        startEngine();
    }
    void TearDown() override {
        eng::Engine::shutdown();
        std::filesystem::remove_all(dir_);
    }
    void startEngine() {
        eng::EngineConfig cfg;
        cfg.headless = true;
        cfg.dataDir = (dir_ / "data").string();
        cfg.configDir = (dir_ / "config").string();
        eng::Engine::init(cfg);
    }
    std::filesystem::path dir_;
};
