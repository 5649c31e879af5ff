// AtomicFile.h - replace a file so that a crash at any moment leaves the old or the new
// content, never half of one: write a temporary file beside it, flush it to disk, rename it
// over the target, flush the folder.
#pragma once

#include <string>

namespace eng {

// Returns false and fills `error` when any step fails; the target is then untouched.
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string* error = nullptr);
bool readWholeFile(const std::string& path, std::string& out, size_t maxBytes = 16u << 20);
bool makeDirectories(const std::string& path);

}  // namespace eng
