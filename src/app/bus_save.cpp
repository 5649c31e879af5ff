// bus-save — inspect and write the game's save file from the command line.
//
//   bus-save dump FILE    print the save as JSON (see state/SaveJson.h for the shape)
//   bus-save write FILE   read that JSON from standard input and save it to FILE (atomic, with
//                         backup; refused while a game holds the save, or when FILE is not a
//                         regular file)
//   bus-save check FILE   exit 0 for a readable save whose root is a UserData; otherwise print
//                         one line with the reason and exit 1
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "app/CommandLine.h"
#include "state/SaveJson.h"
#include "state/save/SaveSystem.h"

namespace {

int dump(const std::string& path) {
    auto loaded = SaveSystem::Load<UserData>(path);
    if (!loaded.ok()) {
        std::cerr << "bus-save: " << loaded.error << "\n";
        return 1;
    }
    // A name that is not valid UTF-8 is shown with replacement characters rather than failing.
    std::cout << SaveToJson(*loaded.value).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
}

int write(const std::string& path) {
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    auto parsed = SaveFromJsonText(text);
    if (!parsed.value) {
        std::cerr << "bus-save: " << parsed.error << "\n";
        return 1;
    }
    SaveResult saved = SaveSystem::Save(*parsed.value, path);
    if (!saved) {
        std::cerr << "bus-save: " << saved.error << "\n";
        return 1;
    }
    if (!saved.warning.empty()) std::cerr << "bus-save: warning: " << saved.warning << "\n";
    return 0;
}

int check(const std::string& path) {
    auto loaded = SaveSystem::Load<UserData>(path);
    if (loaded.ok()) return 0;
    std::cout << ToString(loaded.status) << ": " << loaded.error << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command, path;
    cli::Parser cl("bus-save", "dump FILE | write FILE < save.json | check FILE");
    cl.positional("COMMAND", command, "dump (print as JSON), write (save JSON from standard input) or check")
        .positional("FILE", path, "the save file");
    if (int status = cl.parse(argc, argv); status >= 0) return status;
    try {
        if (command == "dump") return dump(path);
        if (command == "write") return write(path);
        if (command == "check") return check(path);
    } catch (const std::exception& e) {
        std::cerr << "bus-save: " << e.what() << "\n";
        return 1;
    }
    return cl.refuse("unknown command '" + command + "' (dump, write or check)");
}
