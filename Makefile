# Kivo: the two set-up commands.
#   make run   builds everything and starts the demo
#   make test  builds with the sanitizers and runs every test
JOBS    ?= $(shell nproc)
BUILD   ?= build
TBUILD  ?= build-test

.PHONY: run test deps build build-test bench clean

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

test: build-test
	ctest --test-dir $(TBUILD) --output-on-failure -j $(JOBS)

bench: build
	@scripts/run-benchmarks.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(TBUILD)
