// The save file as a stranger may hand it over. Whatever the reader accepts must survive the
// game's own round trip: written again it reads back to the same bytes, and the JSON that
// `bus-save dump` prints is accepted by `bus-save write` and describes the same save.
#include <cstdio>
#include <cstdlib>

#include "state/SaveJson.h"
#include "state/save/Nrbf.h"

namespace {
[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "save round trip broken: %s %s\n", what, detail.c_str());
    std::abort();
}
std::string dumpText(const UserData& data) {
    return SaveToJson(data).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto read = NrbfDeserialize<UserData>({data, size});
    if (!read.ok()) return 0;

    const std::vector<std::uint8_t> once = NrbfSerialize(*read.value);
    const auto reread = NrbfDeserialize<UserData>(once);
    if (!reread.ok()) fail("the written save does not read back:", reread.error);
    if (NrbfSerialize(*reread.value) != once) fail("written twice, the bytes differ");

    const std::string dumped = dumpText(*read.value);
    const SaveFromJsonResult written = SaveFromJsonText(dumped);
    if (!written.value) fail("bus-save write refuses what dump printed:", written.error);
    if (dumpText(*written.value) != dumped) fail("bus-save write saved another save than dump printed");
    return 0;
}
