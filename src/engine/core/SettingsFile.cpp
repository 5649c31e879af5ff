/*
 * Turns the map of settings into JSON text and back. Each value sits in a one-member object whose
 * key names its type, so an int 3 and a float 3 stay apart when read again. Reading takes two
 * steps: text that is no JSON object fails as a whole, and after that each entry is checked by
 * itself and left out if its type or range does not fit.
 */
#include "engine/core/SettingsFile.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>

namespace eng {

bool parseSettingsText(const std::string& text, SettingValues& out, std::string& error) {
    out.clear();
    nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    if (!j.is_object()) {
        error = "not a JSON object";
        return false;
    }
    for (auto entry = j.begin(); entry != j.end(); ++entry) {
        const nlohmann::json& v = entry.value();
        // The size test also rules out {}, whose begin() could not be dereferenced below.
        if (!v.is_object() || v.size() != 1) continue;
        const std::string& key = entry.key();
        const std::string& kind = v.begin().key();
        const nlohmann::json& value = v.begin().value();
        if (kind == "int" && value.is_number_integer()) {
            // Unsigned and 64-bit numbers parse as integers too; keep only what an int holds.
            if (value.is_number_unsigned() ? value.get<std::uint64_t>() <= std::uint64_t(INT_MAX)
                                           : value.get<std::int64_t>() >= INT_MIN && value.get<std::int64_t>() <= INT_MAX)
                out[key] = static_cast<int>(value.get<std::int64_t>());
        } else if (kind == "float" && value.is_number()) {
            // The range is checked as a double, before narrowing: 1e39 is finite here but beyond
            // FLT_MAX, so it is skipped. A whole number such as {"float": 2} is accepted.
            const double d = value.get<double>();
            if (std::isfinite(d) && std::fabs(d) <= double(FLT_MAX)) out[key] = static_cast<float>(d);
        } else if (kind == "string" && value.is_string()) {
            out[key] = value.get<std::string>();
        }
    }
    return true;
}

std::string settingsText(const SettingValues& values) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [key, v] : values) {
        if (auto* i = std::get_if<int>(&v)) j[key] = {{"int", *i}};
        else if (auto* f = std::get_if<float>(&v)) j[key] = {{"float", *f}};
        else j[key] = {{"string", std::get<std::string>(v)}};
    }
    return j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace eng
