// Save-file speed: serialising and parsing a two-brand save, a whole save to disk with the
// atomic replace, and, for comparison, .NET's BinaryFormatter (under Mono) on the same graph.
// The reference figures are measured by RefWriter.cs in its own process (N serialisations,
// then N deserialisations, ns per op); BM_ReferenceWriter times ours right after it in the
// same run and reports, as separate figures:
//   ratio_ref_serialize_to_our_serialize_parse   their serialise / our serialise + parse
//   ratio_ref_roundtrip_to_our_roundtrip         their serialise + deserialise / our serialise + parse
//   ratio_ref_serialize_to_our_serialize         their serialise / our serialise
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <vector>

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

// Our serialise alone and serialise + parse of the graph, ns per op, timed in-process to set
// against the reference figures: the median of five rounds of 20,000 each.
struct Ours {
    double serialize = 0, serializeParse = 0;
};
Ours OurTimes() {
    auto graph = samples::Shape("twobrand");
    const int n = 20000;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> ser, both;
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            auto bytes = NrbfSerialize(*graph);
            benchmark::DoNotOptimize(bytes.data());
        }
        ser.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / n);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            auto bytes = NrbfSerialize(*graph);
            auto r = NrbfDeserialize<UserData>(bytes);
            benchmark::DoNotOptimize(r.value.get());
        }
        both.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / n);
    }
    return {median(ser), median(both)};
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
    const Ours ours = OurTimes();
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    state.counters["ref_serialize_ns"] = serialize;
    state.counters["ref_deserialize_ns"] = deserialize;
    state.counters["ref_bytes"] = bytes;
    state.counters["our_serialize_ns"] = ours.serialize;
    state.counters["our_serialize_parse_ns"] = ours.serializeParse;
    state.counters["ratio_ref_serialize_to_our_serialize_parse"] = ratio(serialize, ours.serializeParse);
    state.counters["ratio_ref_roundtrip_to_our_roundtrip"] = ratio(serialize + deserialize, ours.serializeParse);
    state.counters["ratio_ref_serialize_to_our_serialize"] = ratio(serialize, ours.serialize);
    std::printf("reference BinaryFormatter: serialise %.0f ns, deserialise %.0f ns; ours: serialise %.0f ns, "
                "serialise+parse %.0f ns\n"
                "  their serialise / our serialise+parse %.1fx; their round trip / our round trip %.1fx; "
                "their serialise / our serialise %.1fx\n",
                serialize, deserialize, ours.serialize, ours.serializeParse, ratio(serialize, ours.serializeParse),
                ratio(serialize + deserialize, ours.serializeParse), ratio(serialize, ours.serialize));
}
BENCHMARK(BM_ReferenceWriter)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
