// The stored settings file as the disk may hold it. What the reader keeps is written back and
// read again unchanged, text and values.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::SettingValues values;
    std::string error;
    if (!eng::parseSettingsText(std::string(reinterpret_cast<const char*>(data), size), values, error)) return 0;
    const std::string text = eng::settingsText(values);
    eng::SettingValues again;
    if (!eng::parseSettingsText(text, again, error) || again != values || eng::settingsText(again) != text) {
        std::fprintf(stderr, "settings round trip broken (%s):\n%s\n", error.c_str(), text.c_str());
        std::abort();
    }
    return 0;
}
