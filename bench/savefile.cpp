// Save-file speed: serialising and parsing a two-brand save, a whole save to disk with the
// atomic replace, and, for comparison, .NET's BinaryFormatter (under Mono) on the same graph.
// The reference figures are measured by RefWriter.cs in its own process (N serialisations,
// ns per op) and reported as counters of BM_ReferenceWriter, with the ratio to ours.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>

#include "../tests/savefile/SampleGraphs.h"
#include "../tests/saveinterop/MonoRefWriter.h"
#include "state/save/Nrbf.h"
#include "state/save/SaveSystem.h"

namespace {

void BM_Serialize(benchmark::State& state) {
    auto graph = samples::Shape("twobrand");
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto out = NrbfSerialize(*graph);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Serialize);

void BM_Parse(benchmark::State& state) {
    const auto bytes = NrbfSerialize(*samples::Shape("twobrand"));
    for (auto _ : state) {
        auto r = NrbfDeserialize<UserData>(bytes);
        if (!r.ok()) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.value.get());
    }
}
BENCHMARK(BM_Parse);

// Write temp file, fsync, refresh the backup, rename over the target, fsync the folder.
void BM_SaveToDisk(benchmark::State& state) {
    char dir[] = "/tmp/busgame-bench-XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const std::string path = std::string(dir) + "/Marrowgate.data";
    auto graph = samples::Shape("twobrand");
    for (auto _ : state) {
        graph->totalCoin++;
        if (!SaveSystem::Save(*graph, path).ok) state.SkipWithError("save failed");
    }
    ::unlink(path.c_str());
    ::unlink(SaveSystem::BackupPath(path).c_str());
    ::rmdir(dir);
}
BENCHMARK(BM_SaveToDisk)->Unit(benchmark::kMicrosecond);

// Our serialise + parse of the graph, timed in-process to set against the reference figures.
double OurSerializeParseNs() {
    auto graph = samples::Shape("twobrand");
    const int n = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        auto bytes = NrbfSerialize(*graph);
        auto r = NrbfDeserialize<UserData>(bytes);
        benchmark::DoNotOptimize(r.value.get());
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / n;
}

void BM_ReferenceWriter(benchmark::State& state) {
    auto ref = monoref::Compile(BUSGAME_TEST_SOURCE_DIR "/tests/saveinterop/RefWriter.cs");
    if (!ref.ok()) {
        state.SkipWithError(("reference writer unavailable: " + ref.error).c_str());
        ref.Cleanup();
        return;
    }
    std::string out;
    for (auto _ : state) {
        out.clear();
        if (ref.Call("bench twobrand 20000", &out) != 0) state.SkipWithError(out.c_str());
    }
    ref.Cleanup();
    // "serialize_ns X deserialize_ns Y bytes Z"
    std::istringstream in(out);
    std::string key;
    double serialize = 0, deserialize = 0, bytes = 0;
    in >> key >> serialize >> key >> deserialize >> key >> bytes;
    const double ours = OurSerializeParseNs();
    state.counters["ref_serialize_ns"] = serialize;
    state.counters["ref_deserialize_ns"] = deserialize;
    state.counters["ref_bytes"] = bytes;
    state.counters["our_serialize_parse_ns"] = ours;
    state.counters["ratio_ref_serialize_to_ours"] = ours > 0 ? serialize / ours : 0;
    state.counters["ratio_ref_roundtrip_to_ours"] = ours > 0 ? (serialize + deserialize) / ours : 0;
    std::printf("reference BinaryFormatter: serialise %.0f ns, deserialise %.0f ns; ours serialise+parse %.0f ns; "
                "ratio (their serialise / our serialise+parse) %.1fx\n",
                serialize, deserialize, ours, ours > 0 ? serialize / ours : 0);
}
BENCHMARK(BM_ReferenceWriter)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
