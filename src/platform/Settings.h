// Settings.h - the stored settings: a persistent key/value store of ints, floats and strings.
//
// One small JSON file in the user's configuration folder (XDG on Linux; --config-dir
// overrides). Changes are written at the end of the frame in which they were made (and by
// save()), always by replacing the file atomically, so a crash never leaves half a file. A
// missing or corrupt file reads as empty with one warning in the log.
// A key holds one type; reading it as another type answers the default.
// A file that cannot be written keeps the values in memory: the failure is logged once, the
// end-of-frame write retries with a growing delay (1 s doubling to 60 s of real time), and
// writeFailing() tells the game so it can tell the player.
#pragma once

#include <string>

namespace eng {

struct Settings {
    static int getInt(const std::string& key, int defaultValue = 0);
    static float getFloat(const std::string& key, float defaultValue = 0.0f);
    static std::string getString(const std::string& key, const std::string& defaultValue = "");
    static void setInt(const std::string& key, int value);
    static void setFloat(const std::string& key, float value);
    static void setString(const std::string& key, const std::string& value);
    static bool hasKey(const std::string& key);
    static void deleteKey(const std::string& key);
    static void deleteAll();
    static bool save();                 // writes now if anything changed; false on failure
    static std::string filePath();
    static bool writeFailing();         // the last write failed; values are only in memory
};

}  // namespace eng
