/*
 * Keeps two lists for the whole program, which ScenePartLoader appends to as it asks for slices;
 * repeats are kept.
 */
#include "career/SliceLog.h"

namespace {
std::vector<std::string>& loadList() {
    static std::vector<std::string> v;
    return v;
}
std::vector<std::string>& unloadList() {
    static std::vector<std::string> v;
    return v;
}
}  // namespace

void SliceLog::clear() {
    loadList().clear();
    unloadList().clear();
}
void SliceLog::loaded(const std::string& slice) { loadList().push_back(slice); }
void SliceLog::unloaded(const std::string& slice) { unloadList().push_back(slice); }
// Returns the live list, not a copy, so a later loaded or clear shows through it.
const std::vector<std::string>& SliceLog::loads() { return loadList(); }
const std::vector<std::string>& SliceLog::unloads() { return unloadList(); }
