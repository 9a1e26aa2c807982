# Kivo: the two set-up commands.
#   make run   builds everything and starts the demo
#   make test  builds with the sanitizers and runs every test, in the main
#              build and in the 32-bit x86 build (both with the sanitizers),
#              then in the release build
JOBS    ?= $(shell nproc)
BUILD   ?= build
TBUILD  ?= build-test
TBUILD32 ?= build-test32
BUILD32 ?= build32

.PHONY: run test deps build build32 build-test build-test32 bench clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-demo.sh $(BUILD)

build-test: deps
	cmake -S . -B $(TBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_SANITIZE=ON
	cmake --build $(TBUILD) -j $(JOBS)

# The 32-bit tree is built with the sanitizers too (the IA-32 generated code
# keeps the stack 16-byte aligned at its calls, as their frames assume) and
# without the benchmarks; its run is the whole suite but the desktop
# window's (no i386 GL driver is installed).
TEST32_EXCLUDE ?= Desktop\.
build-test32: deps
	cmake -S . -B $(TBUILD32) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_SANITIZE=ON -DKIVO_BENCH=OFF
	cmake --build $(TBUILD32) -j $(JOBS)

# The release tree's run covers what the sanitizer tree cannot: there guest
# memory lies above 2 GB, so its recompiler keeps to the page tables, while
# the release build's reaches RAM directly. The desktop window's tests are
# the sanitizer tree's.
test: build build-test build-test32
	ctest --test-dir $(TBUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(TBUILD32) --output-on-failure -j $(JOBS) -E "$(TEST32_EXCLUDE)"
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -E "Desktop\."

# The 32-bit release tree of the benchmarks: its CPU benchmark measures the
# IA-32 recompiler against the 32-bit interpreter.
build32: deps
	cmake -S . -B $(BUILD32) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DKIVO_BENCH=ON
	cmake --build $(BUILD32) -j $(JOBS) --target kivo-bench-cpu

bench: build build32
	@scripts/run-benchmarks.sh $(BUILD)
	@scripts/run-benchmarks.sh $(BUILD32) cpu "32-bit x86, IA-32 recompiler"

clean:
	rm -rf $(BUILD) $(BUILD32) $(TBUILD) $(TBUILD32)
