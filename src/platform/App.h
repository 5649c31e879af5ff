// App.h - application services: folders, the platform kind, the local clock, links, quitting.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace eng {

enum class RuntimePlatform { Android, IPhonePlayer, Other };

struct LocalDateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

struct App {
    // The private data folder (save file). XDG data folder on Linux unless --data-dir is given.
    static std::string persistentDataPath();
    // The folder of the game's own content (catalogue, colours, terminals).
    static std::string contentPath();
    static std::string configPath();

    static RuntimePlatform platform();
    static void setPlatformForTests(RuntimePlatform p);

    using Clock = std::function<std::chrono::system_clock::time_point()>;
    static std::chrono::system_clock::time_point now();
    static LocalDateTime localNow();
    static void setClockForTests(Clock c);  // nullptr restores the system clock

    // Opens an http or https link in the user's browser, without a shell. Anything else is
    // refused with a warning. Headless runs only record the link.
    static bool openURL(const std::string& url);
    static std::string lastOpenedURL();

    static void quit();
    static bool quitRequested();
    static std::string version() { return "1.0.0"; }
};

}  // namespace eng
