// BusTemplates.cpp - the name-to-template table the scene content fills.
#include "career/BusTemplates.h"

#include <unordered_map>

namespace {
// Holds the templates in one map built on first use, so registering works even during static
// initialisation of another source file.
std::unordered_map<std::string, eng::Template>& table() {
    static std::unordered_map<std::string, eng::Template> t;
    return t;
}
}  // namespace

void BusTemplates::registerTemplate(const std::string& name, eng::Template t) { table()[name] = std::move(t); }

const eng::Template* BusTemplates::find(const std::string& name) {
    auto it = table().find(name);
    // Map elements stay in place when other names are added, even if the table rehashes.
    return it == table().end() ? nullptr : &it->second;
}

void BusTemplates::clear() { table().clear(); }
