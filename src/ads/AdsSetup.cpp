/*
 * Builds one object holding the SDK wrapper and the broker, then links the two.
 */
#include "ads/AdsSetup.h"

#include "ads/AdManager.h"
#include "ads/MediationAds.h"

void placeAdManager() {
    auto* obj = eng::SceneObject::create("AdManager");
    auto* mediation = obj->addComponent<MediationAds>();
    auto* broker = obj->addComponent<AdManager>();
    broker->mediationAds = mediation;
}
