/*
 * Keeps textures by name in one map for the whole program; setting a null texture removes the
 * name, so no entry holds null.
 */
#include "garage/CatalogueIcons.h"

#include <map>

namespace {
std::map<std::string, eng::TexturePtr, std::less<>>& table() {
    // Built on the first call, so pictures can be registered even while other static objects are
    // being constructed.
    static std::map<std::string, eng::TexturePtr, std::less<>> t;
    return t;
}
}  // namespace

void CatalogueIcons::set(const std::string& name, eng::TexturePtr texture) {
    if (texture) table()[name] = std::move(texture);
    else table().erase(name);
}

eng::TexturePtr CatalogueIcons::texture(const std::string& name) {
    auto it = table().find(name);
    return it == table().end() ? nullptr : it->second;
}

eng::Sprite CatalogueIcons::sprite(const std::string& name) {
    eng::Sprite s;
    if (eng::TexturePtr t = texture(name)) s.textureId = uint32_t(t->id());
    return s;
}

int CatalogueIcons::count() { return int(table().size()); }
void CatalogueIcons::clear() { table().clear(); }
