// DateTimeText.h - date-time texts of the fuel reserve's stored times and the time service.
//
// Times are written in ISO 8601 with the device's UTC offset ("2024-05-01T10:20:30+06:00"),
// which reads back the same under any locale or time zone. Reading also accepts the forms older
// builds stored: the locale's short date followed by its long time, as common locales write
// them ("5/1/2024 10:20:30 AM", "01/05/2024 10:20:30", "01.05.2024 10:20:30",
// "2024/05/01 10:20:30"), taken as the device's local time. A day-first or month-first date is
// told apart by an AM/PM time (month first, as en-US writes it) or by a number above 12.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace datetime {

// Seconds since 1970-01-01T00:00:00Z.
using EpochSeconds = int64_t;

// ISO 8601 with the device's offset for that moment.
std::string toIso8601Local(EpochSeconds t);
// The moment a text names; nullopt when it is not a date-time this game wrote or reads. A text
// without an offset is the device's local time; fractions of a second are dropped.
std::optional<EpochSeconds> parse(const std::string& text);

}  // namespace datetime
