# Kivo: the two set-up commands.
#   make run   builds everything and starts the demo
#   make test  builds with the sanitizers and runs every test, in the main
#              build and in the 32-bit x86 build
JOBS    ?= $(shell nproc)
BUILD   ?= build
TBUILD  ?= build-test
TBUILD32 ?= build-test32

.PHONY: run test deps build build-test build-test32 bench clean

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

# The 32-bit tree leaves out the benchmarks and the sanitizers (the IA-32
# generated code calls host routines with the stack as its pushes leave it,
# not 16-byte aligned as AddressSanitizer's frames assume); its run is the
# whole suite but the desktop window's (no i386 GL driver is installed).
TEST32_EXCLUDE ?= Desktop\.
build-test32: deps
	cmake -S . -B $(TBUILD32) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_SANITIZE=OFF -DKIVO_BENCH=OFF
	cmake --build $(TBUILD32) -j $(JOBS)

test: build-test build-test32
	ctest --test-dir $(TBUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(TBUILD32) --output-on-failure -j $(JOBS) -E "$(TEST32_EXCLUDE)"

bench: build
	@scripts/run-benchmarks.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(TBUILD) $(TBUILD32)
