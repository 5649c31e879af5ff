// The catalogue's bus templates: every bus gets a drivable template (single-player and online
// names) and a display template, registered under the names the catalogue gives.
#include "career/BusImpact.h"
#include "career/BusSounds.h"
#include "career/BusSystem.h"
#include "career/BusTemplates.h"
#include "career/Door.h"
#include "career/DpSystem.h"
#include "content/BusModels.h"
#include "content/IconPainter.h"
#include "content/Scenes.h"
#include "garage/BusModelView.h"
#include "garage/BusView.h"
#include "garage/CatalogueIcons.h"
#include "online/CarCube.h"
#include "online/NetworkVehicleInitializer.h"
#include "platform/Animation.h"
#include "platform/Audio.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Vehicle.h"
#include "state/Catalogue.h"

using namespace eng;

namespace content {

namespace {
// Cuts the variant suffix so that a bus's drivable, online and display names all lead lookFor to
// one look. The suffixes are tried in turn on the already shortened string: "City_Online" has 11
// characters, loses 7 and becomes "City". A name without either suffix comes back unchanged.
std::string baseName(std::string n) {
    for (const char* suffix : {"_Online", "_Show"}) {
        std::string s = suffix;
        // The strict size test leaves a name that is nothing but the suffix whole, so the result
        // is empty only for an empty input.
        if (n.size() > s.size() && n.compare(n.size() - s.size(), s.size(), s) == 0) n.resize(n.size() - s.size());
    }
    return n;
}

// buildDrivableBus has to run first: the lookups below find its children by name and dereference
// the result unchecked, so renaming "Body", "BoardingVolume", "DoorFront" or a door point there
// breaks this function at run time, not at compile time.
void makeDrivable(SceneObject& root, const std::string& templateName) {
    BusLook look = lookFor(baseName(templateName));
    buildDrivableBus(root, look);
    if (auto* v = root.getComponent<VehicleController>()) {  // a full tank lasts about two trips
        const TankTuning& tank = GameContent::get().tank;
        v->tuning.fuelCapacity = tank.capacityLitres;
        v->tuning.fuelPerKm = tank.litresPerKm;
        v->tuning.fuelRollingShare = tank.rollingShare;
    }
    auto* view = root.addComponent<BusView>();
    view->busModel = root.transform().find("Body")->gameObject()->getComponent<MeshRenderer>();
    // Slot 0 is kPaintSlot, the shell that takes the paint colour; the two numbers must stay
    // equal.
    view->skinMaterialID = 0;
    auto* bus = root.addComponent<BusSystem>();
    bus->maxPassenger = 40;
    bus->currentPassenger = 6;
    bus->animator = root.getComponent<Animator>();
    bus->coll = root.transform().find("BoardingVolume")->gameObject()->getComponent<BoxCollider>();
    bus->targetDoor = root.transform().find("TargetDoor")->gameObject();
    bus->targetDoor2 = root.transform().find("TargetDoor2")->gameObject();
    // Taken from the same look that shaped the mesh, so the flag agrees with the doors the model
    // has.
    bus->haveSideDoor = look.middleDoor;
    root.transform().find("DoorFront")->gameObject()->addComponent<Door>()->busSystem = bus;
    auto* sounds = root.addComponent<BusSounds>();
    sounds->engine = root.addComponent<AudioSource>();
    sounds->doors = root.transform().find("DoorFront")->gameObject()->addComponent<AudioSource>();
    // horn and reversing beep share a source of their own at the driver's end
    auto* hornSource = SceneObject::create("Horn", &root);
    // The bus is centred on its origin with the front towards +z, so half the length reaches the
    // nose: 5.5 for an 11 m bus.
    hornSource->transform().setLocalPosition({0, 1.2f, lookFor(baseName(templateName)).length * 0.5f});
    auto* horn = root.addComponent<DpSystem>();
    horn->audioSource = hornSource->addComponent<AudioSource>();
    horn->audioSource->output = AudioMixer::main().findGroup("SFX");
    horn->horn = AudioClips::get("horn");
    horn->revarse = AudioClips::get("reverse");
    // This is a second AudioSource on the root beside the engine's, which is why each user gets
    // its own pointer and does not search the root for one.
    root.addComponent<BusImpact>()->sound = root.addComponent<AudioSource>();
    if (baseName(templateName) != templateName && templateName.ends_with("_Online")) {
        // created over the network: registered with the run on every client, counted in the race
        root.addComponent<NetworkVehicleInitializer>();
        root.addComponent<CarCube>();
    }
}

void makeDisplay(SceneObject& root, const std::string& templateName) {
    buildDisplayBus(root, lookFor(baseName(templateName)));
    auto* view = root.addComponent<BusModelView>();
    view->busModel = root.transform().find("Body")->gameObject()->getComponent<MeshRenderer>();
    view->skinMaterialID = 0;
}
}  // namespace

// The catalogue's pictures, drawn from the models: each bus in the default colour at three
// quarters from the front; each brand's first bus face on, in a colour of the brand's own.
void registerCatalogueIcons() {
    const GameContent& content = GameContent::get();
    const auto& colors = content.colors->vehicleColors;
    // The index wraps round the colour table, and an empty table gives white, which also avoids a
    // modulo by zero.
    auto paint = [&](size_t i) { return colors.empty() ? Color::white() : colors[i % colors.size()].mainColor; };
    const auto& brands = content.busData->brands;
    for (size_t b = 0; b < brands.size(); ++b) {
        for (const Bus& bus : brands[b].buses)
            CatalogueIcons::set(bus.busIcon, paintIcon(busPieces(lookFor(baseName(bus.offlineBusTemplate)), paint(0)), IconView{},
                                                       bus.busIcon));
        // Without this skip, buses[0] below would read past the end of an empty list.
        if (brands[b].buses.empty()) continue;
        IconView face;
        face.width = face.height = 112;
        face.yaw = -20;
        face.pitch = 8;
        // Brands step through the odd entries: brand 0 takes colour 1, brand 1 colour 3. With ten
        // colours brand 5 gets 11 % 10 = 1, the same as brand 0.
        CatalogueIcons::set(brands[b].brandIcon,
                            paintIcon(busPieces(lookFor(baseName(brands[b].buses[0].offlineBusTemplate)), paint(1 + 2 * b)), face,
                                      brands[b].brandIcon));
    }
}

void registerBusTemplates() {
    registerCatalogueIcons();
    for (const Brand& brand : GameContent::get().busData->brands)
        for (const Bus& bus : brand.buses) {
            // Both names share one builder; the suffix inside the captured name decides whether
            // the network components are added. The capture is by value because the list's strings
            // end with this loop.
            for (const std::string& name : {bus.offlineBusTemplate, bus.onlineBusTemplate})
                BusTemplates::registerTemplate(name, Template{name, [name](SceneObject& r) { makeDrivable(r, name); }});
            std::string show = bus.showBusTemplate;
            BusTemplates::registerTemplate(show, Template{show, [show](SceneObject& r) { makeDisplay(r, show); }});
        }
}

}  // namespace content
