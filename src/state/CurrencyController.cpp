#include "state/CurrencyController.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "state/GameData.h"
#include "state/Global.h"

namespace {
void saveNow() {
    if (GameData::instance) GameData::instance->Save();
}

// Formats with "." as the decimal separator whatever the C locale says.
std::string formatted(const char* format, float q) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, double(q));
    std::string s = buf;
    for (char& c : s) if (c == ',') c = '.';
    return s;
}
// The general number form of a single-precision value: up to 7 significant digits, scientific
// notation from 1E+07 on.
std::string general(float q) { return formatted("%.7G", q); }
std::string fixed2(float q) { return formatted("%.2f", q); }
}  // namespace

int CurrencyController::SaturatingAdd(int balance, long long amount) {
    long long sum = (long long)balance + amount;
    return sum > INT_MAX ? INT_MAX : (sum < INT_MIN ? INT_MIN : int(sum));
}

void CurrencyController::CreditCoins(int amount, UIUpdateAction onUpdate) {
    Global::totalCoin = SaturatingAdd(Global::totalCoin, amount);
    if (onUpdate) onUpdate();
    saveNow();
}

void CurrencyController::DebitCoins(int amount, UIUpdateAction onUpdate) {
    Global::totalCoin = std::max(0, SaturatingAdd(Global::totalCoin, -(long long)amount));
    if (onUpdate) onUpdate();
    saveNow();
}

std::string CurrencyController::CacualateToShort(float amount) {
    const char* suffix;
    float q = amount / 1000000000.0f;
    if (q >= 1) {
        suffix = "B";
    } else if ((q = amount / 1000000.0f) >= 1) {
        suffix = "M";
    } else if ((q = amount / 1000.0f) >= 10) {
        suffix = "K";
    } else {
        // format "00": a whole number with at least two digits
        long long whole = std::llround(double(amount));
        char buf[32];
        if (whole < 0) std::snprintf(buf, sizeof buf, "-%02lld", -whole);
        else std::snprintf(buf, sizeof buf, "%02lld", whole);
        return buf;
    }
    std::string text = general(q);
    if (text.find('.') != std::string::npos) text = fixed2(q);
    return text + suffix;
}
