# Two entry points for players and contributors; both install what is missing first.
#   make play   builds the game in Release and starts it
#   make test   builds everything with AddressSanitizer and UBSan and runs every test through
#               ctest there, then each fuzz target for a short while (one compile of the
#               project, not two: the sanitized build runs the same suites, checked harder)
# Also:
#   make test-plain  every suite in the plain build (build/), without sanitizers
#   make tsan   every test under ThreadSanitizer (tests/sanitizers/tsan.supp)
#   make fuzz   the fuzz targets for FUZZ_SECONDS each (default 300), with ASan and UBSan
#   make clang  builds the whole project with Clang
JOBS ?= $(shell nproc)
GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# A compiler cache, when the machine has one, shares object files between build folders.
GEN += $(shell command -v ccache >/dev/null 2>&1 && echo "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache")
PLAY_ARGS ?=
# Seconds each fuzz target runs: short in make test, longer with make fuzz.
TEST_FUZZ_SECONDS ?= 20
FUZZ_SECONDS ?= 300
CLANG := CC=clang CXX=clang++

.PHONY: play test test-plain build release setup bench clean asan asan-build tsan fuzz fuzz-build fuzz-seeds clang

setup:
	@bash scripts/setup

release: setup
	@[ -f build-release/CMakeCache.txt ] || cmake -S . -B build-release $(GEN) -DCMAKE_BUILD_TYPE=Release
	@cmake --build build-release -j $(JOBS) --target bus-game bus-save

play: release
	./build-release/bus-game $(PLAY_ARGS)

build: setup
	@[ -f build/CMakeCache.txt ] || cmake -S . -B build $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	@cmake --build build -j $(JOBS)

test: asan
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS)

test-plain: build
	@cd build && ctest --output-on-failure -j $(JOBS) --timeout 600

# Every suite with AddressSanitizer and UndefinedBehaviorSanitizer (the window suites without
# the leak check: Mesa's driver leaks). Any report fails its test.
asan: asan-build
	@cd build-asan && ctest --output-on-failure -j $(JOBS) --no-tests=error --timeout 900

asan-build: setup
	@[ -f build-asan/CMakeCache.txt ] || cmake -S . -B build-asan $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUSGAME_SANITIZE=address
	@cmake --build build-asan -j $(JOBS)

tsan: setup
	@[ -f build-tsan/CMakeCache.txt ] || cmake -S . -B build-tsan $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUSGAME_SANITIZE=thread
	@cmake --build build-tsan -j $(JOBS)
	@cd build-tsan && ctest --output-on-failure -j $(JOBS) --no-tests=error --timeout 900

# The fuzz targets (Clang, libFuzzer, ASan, UBSan), seeded with files the game itself wrote.
fuzz-build: setup
	@[ -f build-fuzz/CMakeCache.txt ] || $(CLANG) cmake -S . -B build-fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUSGAME_FUZZ=ON
	@cmake --build build-fuzz -j $(JOBS)

# The seeds come from the sanitized game, which make test has built already.
fuzz-seeds: asan-build
	@[ -d build-fuzz/fuzz-seeds/save ] || bash tests/fuzz/make-seeds build-asan/bus-game build-fuzz/fuzz-seeds

fuzz: fuzz-build fuzz-seeds
	@cd build-fuzz && FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --output-on-failure -j $(JOBS) -L fuzz --no-tests=error

clang: setup
	@[ -f build-clang/CMakeCache.txt ] || $(CLANG) cmake -S . -B build-clang $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	@cmake --build build-clang -j $(JOBS)

bench: release
	@cmake --build build-release -j $(JOBS)
	@for b in build-release/bench/bench-*; do echo "== $$b"; $$b; done

clean:
	rm -rf build build-release build-asan build-tsan build-fuzz build-clang
