// AdType.h - the two kinds of ad the broker offers. No operation takes it.
#pragma once

enum class AdType { Reward = 0, Interstitial = 1 };
