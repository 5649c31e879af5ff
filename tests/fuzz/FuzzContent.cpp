// The content files (catalogue, terminals, colours, deployment, tank) as an installation may
// hold them. The first byte picks the file that the rest of the input replaces; the others are
// the game's own, so each parser is reached with valid neighbours. Loading either succeeds or
// names the file in its error.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "state/Catalogue.h"

namespace {
// The order is the seeds' first byte (tests/fuzz/make-seeds): new files go at the end.
const char* const kFiles[] = {"catalogue.json", "terminals.json", "colors.json", "deployment.json", "tank.json"};
constexpr std::size_t kFileCount = sizeof kFiles / sizeof kFiles[0];

// A folder of its own with copies of the game's files, made once, removed at exit.
struct Folder {
    std::string path;
    Folder() {
        path = (std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/bus-fuzz-content-XXXXXX");
        if (!::mkdtemp(path.data())) std::abort();
        for (const char* f : kFiles) std::filesystem::copy_file(std::string(BUSGAME_CONTENT_DIR) + "/" + f, path + "/" + f);
    }
    ~Folder() { std::filesystem::remove_all(path); }
};
const std::string& folder() {
    static Folder f;
    return f.path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* file = kFiles[data[0] % kFileCount];
    const std::string path = folder() + "/" + file;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    std::string error;
    if (!GameContent::load(folder(), error) && error.find(file) == std::string::npos) {
        std::fprintf(stderr, "the content error does not name %s: %s\n", file, error.c_str());
        std::abort();
    }
    std::filesystem::copy_file(std::string(BUSGAME_CONTENT_DIR) + "/" + file, path,
                               std::filesystem::copy_options::overwrite_existing);
    return 0;
}

