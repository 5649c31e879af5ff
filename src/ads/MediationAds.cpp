#include "ads/MediationAds.h"

bool MediationAds::IsReadyInterstitial() { return false; }
bool MediationAds::IsReadyRewardedAds() { return false; }
void MediationAds::ShowInterstitial() {}
void MediationAds::ShowRewardedAds(Action, Action, Action failed) { if (failed) failed(); }
void MediationAds::start() {}
void MediationAds::onDestroy() {}
void MediationAds::LoadInterstitial() {}
void MediationAds::LoadRewardedAds() {}
void MediationAds::OnInterstitialLoaded() {}
void MediationAds::OnInterstitialLoadFailed(const std::string&) {}
void MediationAds::OnInterstitialOpened() {}
void MediationAds::OnInterstitialOpenFailed(const std::string&) {}
void MediationAds::OnInterstitialClosed() {}
void MediationAds::OnRewardedLoaded() {}
void MediationAds::OnRewardedLoadFailed(const std::string&) {}
void MediationAds::OnRewardedOpened() {}
void MediationAds::OnRewardedOpenFailed(const std::string&) {}
void MediationAds::OnRewardedClosed() {}
void MediationAds::OnRewardedEarned() {}
void MediationAds::OnInitialized(bool, const std::string&) {}
