// AtomicFile.h - the game's two small files on disk (the save, the stored settings) are read
// and replaced through these functions, so that
//   * a crash at any moment leaves the old or the new content, never half of one: the bytes go
//     to a temporary file beside the target, are flushed to disk, then renamed over it, and the
//     folder is flushed;
//   * two writers never share a temporary: each one is created exclusively, named after the
//     process and a per-process counter ("<file>.tmp<pid>-<n>");
//   * only a regular file is ever replaced or read: a device node, a FIFO, a socket, a folder or
//     a symbolic link at the path is refused with an error instead of being swapped for a file
//     (or, for a FIFO, instead of blocking for ever on open or read).
// Pure POSIX, no engine: the save-file codec links it on its own.
#pragma once

#include <cstddef>
#include <string>

namespace eng {

enum class FileStatus {
    Ok,
    NotFound,    // nothing at the path
    NotRegular,  // something is there, but not a regular file (device, FIFO, folder, link ...)
    TooLarge,    // larger than the caller's limit
    IoError,     // the system refused (permissions, I/O error ...)
};
const char* toString(FileStatus s);

// Reads the whole regular file at `path` into `out` without ever blocking on a FIFO or a
// device. `error` (optional) gets a one-line reason when the result is not Ok.
FileStatus readRegularFile(const std::string& path, std::string& out, std::size_t maxBytes,
                           std::string* error = nullptr);

// Ok when `path` is missing or a regular file, so that it may be replaced; NotRegular (with the
// kind of thing found in `error`) otherwise.
FileStatus checkReplaceable(const std::string& path, std::string* error = nullptr);

// A name for a temporary beside `path` that no other writer uses: "<path>.tmp<pid>-<n>" with a
// per-process counter (create it exclusively; a leftover of a reused pid only means "try again").
std::string temporaryName(const std::string& path);

// Writes `size` bytes to a new, uniquely named temporary beside `path` and flushes it to disk.
// Returns its name, or an empty string (and `error`) when that failed; nothing is left behind.
std::string writeTemporary(const std::string& path, const void* data, std::size_t size, std::string* error = nullptr);

// Renames `temp` over `path` when `path` is missing or a regular file, then flushes the folder.
// On failure `temp` is removed and `path` is untouched.
bool replaceWith(const std::string& temp, const std::string& path, std::string* error = nullptr);

// writeTemporary + replaceWith. Returns false and fills `error` when any step fails; the target
// is then untouched.
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string* error = nullptr);

// Removes temporaries of `path` that a killed writer left behind: regular files named
// "<file>.tmp", "<file>.tmp<pid>" or "<file>.tmp<pid>-<n>" whose process is no longer running
// (a live writer's file is never touched; nothing else in the folder is). Returns how many went.
int removeStaleTemporaries(const std::string& path);

// Makes a finished rename in `folder` durable (best effort: some file systems refuse).
void flushFolder(const std::string& folder);
std::string folderOf(const std::string& path);

bool makeDirectories(const std::string& path);

}  // namespace eng
