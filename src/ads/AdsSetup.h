// AdsSetup.h - places the ad broker in a scene being built.
#pragma once

// Creates the "AdManager" object with its AdManager and MediationAds behaviours in the scene
// being built (or the active scene). The first broker survives scene loads; a copy placed by a
// later scene removes itself at the end of the frame.
void placeAdManager();
