// SettingsFile.h - the stored settings' file format, apart from the engine so that tools and the
// fuzz harness can read and write it: one JSON object whose members are {"int": 3},
// {"float": 0.5} or {"string": "Rahim"}.
#pragma once

#include <map>
#include <string>
#include <variant>

namespace eng {

using SettingValue = std::variant<int, float, std::string>;
using SettingValues = std::map<std::string, SettingValue>;

// Reads the text of a settings file into `out` (replacing its content). A member of another
// shape, an int outside 32 bits or a float outside the float range is skipped, so that one bad
// entry costs only itself. Returns false, with `out` empty and `error` set, when the text is not
// a JSON object at all.
bool parseSettingsText(const std::string& text, SettingValues& out, std::string& error);

// The text of a settings file holding `values`. Text that is not valid UTF-8 is written with
// replacement characters rather than failing.
std::string settingsText(const SettingValues& values);

}  // namespace eng
