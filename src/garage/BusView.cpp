/*
 * Turns a colour index into two material colours, and carries a racer's finish to the room. An
 * index goes through busPaint::entry, which checks it against the table, and then through
 * busPaint::paint, which checks the renderer and the slot before it writes. CompleteJourneyRPC is
 * the sending side and CompleteJourney the receiving one, which adds the racer to the position
 * controller if one exists.
 */
#include "garage/BusView.h"

#include "online/RacerPositionController.h"
#include "platform/Log.h"
#include "platform/Network.h"

#include <string>

#include "platform/Log.h"

using namespace eng;

namespace busPaint {

const vehicleColor* entry(const std::shared_ptr<const ColorSettings>& table, int index, const char* who) {
    const ColorSettings* t = table ? table.get() : GameContent::get().colors.get();
    size_t count = t ? t->vehicleColors.size() : 0;
    // A null table has a count of 0, so any index is refused here and t is not null past this
    // test.
    if (index < 0 || size_t(index) >= count) {
        Log::warning(std::string(who) + ": colour index " + std::to_string(index) + " is not in the paint-colour table (" +
                     std::to_string(count) + " colours); the bus keeps its paint");
        return nullptr;
    }
    return &t->vehicleColors[size_t(index)];
}

void paint(MeshRenderer* renderer, int slot, Color mainColor, Color reflectColor, const char* who) {
    if (!renderer) {
        Log::warning(std::string(who) + ": no body renderer is set; nothing is painted");
        return;
    }
    if (slot < 0 || slot >= renderer->materialCount()) {
        Log::warning(std::string(who) + ": the body renderer has no material slot " + std::to_string(slot) + " (" +
                     std::to_string(renderer->materialCount()) + " slots); nothing is painted");
        return;
    }
    MaterialPtr m = renderer->material(slot);  // this renderer's own copy
    m->setColor("_Color", mainColor);
    m->setColor("_ReflectColor", reflectColor);
}

}  // namespace busPaint

void BusView::SetColor(int index) {
    if (const vehicleColor* c = busPaint::entry(colorSO, index, "BusView")) SetColor(c->mainColor, c->reflectionColor);
}

void BusView::SetColor(Color _mainColor, Color _reflectColor) {
    busPaint::paint(busModel.get(), skinMaterialID, _mainColor, _reflectColor, "BusView");
}

void BusView::CompleteJourneyRPC() {
    eng::Network::reportFinish();
    eng::NetworkView* view = getComponent<eng::NetworkView>();
    // A missing view and a refused call end in the same warning; the finish has been reported to
    // the server by then.
    if (!view || !view->rpc("CompleteJourney", eng::RpcTarget::All, {eng::Network::nickName()}))
        eng::Log::warning("BusView: the finish could not be announced to the room");
}

void BusView::CompleteJourney(const std::string& racer) {
    if (RacerPositionController::instance) RacerPositionController::instance->AddRacer(racer);
}
