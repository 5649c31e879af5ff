// CurrencyController.h - coins: credit and debit with an immediate save, and the short text
// of every coin display.
#pragma once

#include <functional>
#include <string>

struct CurrencyController {
    using UIUpdateAction = std::function<void()>;
    // Adds coins, calls the display refresh (if any), saves. The balance stops at the largest
    // whole number the save can hold instead of wrapping around.
    static void CreditCoins(int amount, UIUpdateAction onUpdate = nullptr);
    // Takes coins (never below 0), calls the display refresh (if any), saves. Callers check that
    // the player can afford it first.
    static void DebitCoins(int amount, UIUpdateAction onUpdate = nullptr);
    // balance + amount, held within what a 32-bit balance can store (never wrapping round).
    static int SaturatingAdd(int balance, long long amount);
    // "05", "150", "9999", "10K", "12.35K", "1.50M", "2B": always with "." as the separator.
    static std::string CacualateToShort(float amount);
};
