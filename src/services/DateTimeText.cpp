// DateTimeText.cpp - writing and reading the reserve's date-time texts.
#include "services/DateTimeText.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

namespace datetime {

namespace {

// Checks the ranges before the C library sees the fields, because mktime and timegm would roll 31
// April over to 1 May rather than refuse it. Second 60 passes as a leap second.
bool validDate(int y, int mo, int d, int h, int mi, int s) {
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60)
        return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The table gives February 29 days, so only a common year needs the 28: 2023-02-29 fails,
    // 2024-02-29 passes. The month was checked above, which keeps the index in range.
    return d <= (mo == 2 && !leap ? 28 : days[mo - 1]);
}

std::tm toTm(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;  // the zone's rules decide
    return tm;
}

std::optional<EpochSeconds> local(int y, int mo, int d, int h, int mi, int s) {
    if (!validDate(y, mo, d, h, mi, s)) return std::nullopt;
    std::tm tm = toTm(y, mo, d, h, mi, s);
    std::time_t t = std::mktime(&tm);
    // mktime returns -1 on failure, but also for the second before the epoch. East of UTC that
    // second falls on 1 January 1970 (00:59:59 at +01:00), so -1 is accepted on that day.
    if (t == std::time_t(-1) && !(y == 1969 || (y == 1970 && mo == 1 && d == 1))) return std::nullopt;
    return EpochSeconds(t);
}

// Reads the fields as if they were UTC, then subtracts the offset, which is positive east of UTC:
// 10:20:30 at +06:00 becomes 04:20:30 UTC.
std::optional<EpochSeconds> utc(int y, int mo, int d, int h, int mi, int s, int offsetSeconds) {
    if (!validDate(y, mo, d, h, mi, s)) return std::nullopt;
    std::tm tm = toTm(y, mo, d, h, mi, s);
    tm.tm_isdst = 0;
    return EpochSeconds(timegm(&tm)) - offsetSeconds;
}

// A small reader over the text: numbers of a fixed or bounded width and literal characters.
struct Reader {
    // Held by reference, so the text must outlive the reader.
    const std::string& s;
    size_t i = 0;
    bool end() const { return i >= s.size(); }
    // Moves on only when the character matches, so a failed call can be followed by a try for
    // another one.
    bool lit(char c) {
        if (i < s.size() && s[i] == c) { ++i; return true; }
        return false;
    }
    // Stops at maxDigits even if more digits follow, and does not step back on failure. Callers
    // ask for at most 9 digits, which fit an int.
    bool num(int minDigits, int maxDigits, int& out) {
        size_t start = i;
        out = 0;
        while (i < s.size() && int(i - start) < maxDigits && std::isdigit(static_cast<unsigned char>(s[i])))
            out = out * 10 + (s[i++] - '0');
        return int(i - start) >= minDigits;
    }
    void spaces() { while (i < s.size() && s[i] == ' ') ++i; }
};

// "2024-05-01T10:20:30", fractions, then "Z", "+06:00", "+0600", "+06" or nothing.
std::optional<EpochSeconds> iso(const std::string& text) {
    Reader r{text};
    int y, mo, d, h, mi, s = 0;
    if (!r.num(4, 4, y) || !r.lit('-') || !r.num(2, 2, mo) || !r.lit('-') || !r.num(2, 2, d)) return std::nullopt;
    if (!r.lit('T') && !r.lit('t') && !r.lit(' ')) return std::nullopt;
    if (!r.num(2, 2, h) || !r.lit(':') || !r.num(2, 2, mi)) return std::nullopt;
    if (r.lit(':') && !r.num(2, 2, s)) return std::nullopt;
    // The fraction is read only to check and skip it; the result is cut to whole seconds.
    if (r.lit('.') || r.lit(',')) {
        int frac;
        if (!r.num(1, 9, frac)) return std::nullopt;
        while (!r.end() && std::isdigit(static_cast<unsigned char>(text[r.i]))) ++r.i;  // beyond nanoseconds
    }
    // Without a zone the text means local time.
    if (r.end()) return local(y, mo, d, h, mi, s);
    if (r.lit('Z') || r.lit('z')) return r.end() ? utc(y, mo, d, h, mi, s, 0) : std::nullopt;
    int sign = r.lit('+') ? 1 : (r.lit('-') ? -1 : 0);
    int oh = 0, om = 0;
    if (sign == 0 || !r.num(2, 2, oh)) return std::nullopt;
    if (r.lit(':')) {
        if (!r.num(2, 2, om)) return std::nullopt;
    } else if (!r.end() && !r.num(2, 2, om)) {
        return std::nullopt;
    }
    // Anything left after the offset rejects the whole text.
    if (!r.end() || oh > 23 || om > 59) return std::nullopt;
    // The sign covers hours and minutes together: "-03:30" gives -12600.
    return utc(y, mo, d, h, mi, s, sign * (oh * 3600 + om * 60));
}

// The short date and long time of common locales, as older builds stored "lastTime".
std::optional<EpochSeconds> localeForm(const std::string& text) {
    Reader r{text};
    int a, b, c;
    if (!r.num(1, 4, a)) return std::nullopt;
    // The first separator found must also stand before the third number, so "1/5.2024" is refused.
    char sep = r.end() ? 0 : text[r.i];
    if (sep != '/' && sep != '.' && sep != '-') return std::nullopt;
    ++r.i;
    if (!r.num(1, 2, b) || !r.lit(sep) || !r.num(1, 4, c)) return std::nullopt;
    r.spaces();
    int h, mi, s = 0;
    if (!r.num(1, 2, h) || !r.lit(':') || !r.num(2, 2, mi)) return std::nullopt;
    if (r.lit(':') && !r.num(2, 2, s)) return std::nullopt;
    r.spaces();
    int ampm = 0;  // 1 AM, 2 PM
    if (!r.end()) {
        std::string rest = text.substr(r.i);
        for (char& ch : rest) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (rest == "AM" || rest == "A.M.") ampm = 1;
        else if (rest == "PM" || rest == "P.M.") ampm = 2;
        else return std::nullopt;
        if (h < 1 || h > 12) return std::nullopt;
        // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
        h = (h % 12) + (ampm == 2 ? 12 : 0);
    }
    int y, mo, d;
    if (a > 31) {  // year first: 2024/05/01
        y = a, mo = b, d = c;
    } else {
        y = c;
        if (y < 100) y += 2000;
        // With AM or PM the month comes first if it can: 5/1/2024 2:00 PM is 1 May. Without it the
        // day comes first unless the second number exceeds 12: 5/1/2024 14:00 is 5 January,
        // 5/13/2024 is 13 May.
        bool monthFirst = ampm != 0 ? a <= 12 : (a <= 12 && b > 12);
        if (monthFirst) mo = a, d = b;
        else d = a, mo = b;
    }
    return local(y, mo, d, h, mi, s);
}

}  // namespace

std::string toIso8601Local(EpochSeconds t) {
    std::time_t tt = std::time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    long off = tm.tm_gmtoff;
    char sign = off < 0 ? '-' : '+';
    // The sign is taken beforehand, so the division works on a positive number: -12600 prints as
    // -03:30.
    if (off < 0) off = -off;
    int oh = int(off / 3600 % 100), om = int(off % 3600 / 60);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, oh, om);
    return buf;
}

std::optional<EpochSeconds> parse(const std::string& raw) {
    if (raw.empty() || raw.size() > 64) return std::nullopt;
    size_t a = raw.find_first_not_of(' '), b = raw.find_last_not_of(' ');
    if (a == std::string::npos) return std::nullopt;
    std::string text = raw.substr(a, b - a + 1);
    // The strict form goes first; texts it refuses, such as "2024-5-1 10:20", still get a try as a
    // locale form.
    if (auto t = iso(text)) return t;
    return localeForm(text);
}

}  // namespace datetime
