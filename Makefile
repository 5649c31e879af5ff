# Two entry points for players and contributors; both install what is missing first.
#   make play   builds the game in Release and starts it
#   make test   builds everything and runs every test through ctest
JOBS ?= $(shell nproc)
GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# A compiler cache, when the machine has one, shares object files between build folders.
GEN += $(shell command -v ccache >/dev/null 2>&1 && echo "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache")
PLAY_ARGS ?=

.PHONY: play test build release setup bench clean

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

# The sanitizer variant builds only the suites labelled "sanitize" (untrusted-input parsers)
# with AddressSanitizer and UndefinedBehaviorSanitizer.
test: build
	@cd build && ctest --output-on-failure -j $(JOBS) --timeout 600
	@[ -f build-asan/CMakeCache.txt ] || cmake -S . -B build-asan $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUSGAME_SANITIZE=ON
	@cmake --build build-asan -j $(JOBS) --target sanitize-tests
	@cd build-asan && ctest --output-on-failure -j $(JOBS) --no-tests=error --timeout 600

bench: release
	@cmake --build build-release -j $(JOBS)
	@for b in build-release/bench/bench-*; do echo "== $$b"; $$b; done

clean:
	rm -rf build build-release build-asan
