// CompassArrow.cpp - walking the markers.
#include "career/CompassArrow.h"

#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Render.h"

void CompassArrow::awake() {
    index = 0;
    if (eng::SceneObject* parent = eng::findObject("Destinations")) {
        eng::Transform& t = parent->transform();
        // Children are appended after any markers the scene has already put in the list, so those
        // come first.
        for (int i = 0; i < t.childCount(); ++i) destinationList.push_back(t.child(i)->gameObject());
    } else {
        eng::Log::error("CompassArrow: the parent object \"Destinations\" was not found; using the markers set in the scene");
    }
    // An empty list gives a null destination, and update() then leaves the arrow's rotation alone.
    destination = index < int(destinationList.size()) ? destinationList[size_t(index)] : nullptr;
}

void CompassArrow::update() {
    if (eng::SceneObject* d = destination.get()) transform().lookAt(d->transform().position());
}

void CompassArrow::onTriggerEnter(eng::Collider& other) {
    eng::SceneObject* marker = other.gameObject();
    if (!marker->compareTag("Destination")) return;
    // Switched off before the index advances, so the same marker cannot be counted twice.
    marker->setActive(false);
    ++index;
    // With three markers, the third hit makes index 3, which is past the end, so destination
    // becomes null and the renderers below are hidden.
    destination = index < int(destinationList.size()) ? destinationList[size_t(index)] : nullptr;
    eng::SceneObject* next = destination.get();
    eng::Log::info("Next Target " + (next ? next->name() : std::string("none")));
    if (!next)
        for (eng::MeshRenderer* r : gameObject()->getComponentsInChildren<eng::MeshRenderer>()) r->setEnabled(false);
}
