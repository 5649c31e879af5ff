// CatalogueIcons.h - the pictures the catalogue names (Bus::busIcon, Brand::brandIcon): a
// table from image name to a texture that the scene content fills at start, read by the
// garage's buttons and by anything else that shows a bus or brand picture.
#pragma once

#include <string>

#include "platform/Render.h"
#include "platform/Ui.h"

struct CatalogueIcons {
    // Registers (or replaces) the picture of an image name; the table keeps the texture alive.
    static void set(const std::string& name, eng::TexturePtr texture);
    // The picture as an interface sprite; an empty sprite (a plain rectangle) when the name is
    // unknown.
    static eng::Sprite sprite(const std::string& name);
    static eng::TexturePtr texture(const std::string& name);  // nullptr when unknown
    static int count();
    static void clear();
};
