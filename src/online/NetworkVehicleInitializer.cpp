// NetworkVehicleInitializer.cpp - registering a networked bus with the run.
#include "online/NetworkVehicleInitializer.h"

#include "career/BusPositionController.h"
#include "career/BusSystem.h"
#include "career/DpSystem.h"
#include "career/GameManager.h"
#include "garage/BusView.h"
#include "online/CarCube.h"
#include "online/NetworkGameManager.h"
#include "online/RaceController.h"
#include "online/WaiterView.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Vehicle.h"

namespace {
// The object and its active descendants (an inactive part keeps the layer it was made with).
void setLayerOfActive(eng::SceneObject* o, int layer) {
    o->setLayer(layer);
    // activeSelf is asked of each child, so an inactive child is skipped with its whole subtree,
    // even parts below it that are active themselves. The object the call starts from gets the
    // layer in any case.
    for (int i = 0; i < o->transform().childCount(); ++i) {
        eng::SceneObject* c = o->transform().child(i)->gameObject();
        if (c->activeSelf()) setLayerOfActive(c, layer);
    }
}
}  // namespace

// Takes the colour and the ownership first, because the later steps need them, then turns off
// driving on other players' buses, hooks up the room-wide calls and registers with the run. If the
// run scene has no GameManager yet, pending_ stays set and start tries again.
void NetworkVehicleInitializer::onNetworkInstantiate(const eng::NetInstantiateInfo& info) {
    int32_t color = 0;
    if (info.instantiationData && eng::netArg(*info.instantiationData, 0, color)) colorIndex_ = color;
    else eng::Log::warning("a networked bus came without its colour; it is shown in colour 0");
    mine_ = info.isMine;
    eng::NetworkView* view = info.view;
    if (!mine_) {
        // the owner drives it; here it follows the owner's poses and is nobody's to drive
        if (auto* v = getComponent<eng::VehicleController>()) {
            v->registerAsPlayerOnStart = false;
            v->setEnabled(false);
        }
        if (auto* b = getComponent<BusSystem>()) b->setEnabled(false);
    }
    if (view) {
        // The handlers outlive this call, so they hold a Ref and test it each time rather than
        // keep a plain pointer.
        eng::Ref<BusView> busView(getComponent<BusView>());
        view->registerRpc("CompleteJourney", [busView](const eng::NetArgs& args, const eng::RpcInfo&) {
            std::string racer;
            eng::netArg(args, 0, racer);
            if (busView) busView->CompleteJourney(racer);
        });
        eng::Ref<DpSystem> horn(getComponent<DpSystem>());
        view->registerRpc("HornRPC", [horn](const eng::NetArgs& args, const eng::RpcInfo&) {
            bool play = false;
            int32_t id = 0;
            // Both arguments must be readable, or the horn call is dropped.
            if (horn && eng::netArg(args, 0, play) && eng::netArg(args, 1, id)) horn->HornRPC(play, id);
        });
        if (DpSystem* dp = horn.get()) {
            dp->viewId = view->viewId();
            // Only the owner's copy gets a sender, so a remote copy can't send horn calls of its
            // own. The argument order, play and then id as int32_t, has to match what the handler
            // above reads.
            if (mine_) {
                eng::Ref<eng::NetworkView> v(view);
                dp->sendHornToAll = [v](bool play, int id) {
                    if (v) v->rpc("HornRPC", eng::RpcTarget::All, {play, int32_t(id)});
                };
            }
        }
    }
    pending_ = true;
    if (GameManager::instance) registerWithRun();  // else once the run scene is there (start)
}

void NetworkVehicleInitializer::start() {
    if (pending_) registerWithRun();
    // BusSystem's start painted the local player's colour: every copy shows its owner's
    if (BusView* view = getComponent<BusView>()) view->SetColor(colorIndex_);
}

void NetworkVehicleInitializer::registerWithRun() {
    // Registration can be asked for from onNetworkInstantiate and again from start. A second pass
    // would put the bus into busPositions twice and call AddPlayers twice for one bus.
    if (registered) return;
    GameManager* gm = GameManager::instance.get();
    // Leaving before pending_ is cleared keeps the request open for start.
    if (!gm) return;
    pending_ = false;
    registered = true;
    if (BusView* view = getComponent<BusView>()) view->SetColor(colorIndex_);
    if (gm->networkGameManager && gm->networkGameManager->dressBus) gm->networkGameManager->dressBus(gameObject(), mine_);
    if (gm->busPositionController) gm->busPositionController->busPositions.push_back(eng::Ref<eng::SceneObject>(gameObject()));
    if (gm->waiterView) gm->waiterView->AddPlayers();
    if (gm->raceController)
        if (CarCube* car = getComponent<CarCube>()) gm->raceController->AddCar(car, mine_);
    eng::Log::info("Player spawned and reg");
    // This comes after dressBus so that active parts added there move to the remote layer as well.
    if (!mine_) setLayerOfActive(gameObject(), eng::kRemoteBusLayer);
}
