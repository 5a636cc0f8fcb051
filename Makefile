# make run   installs what is missing, builds, starts Wakejingle on the virtual console
#            (make run EXAMPLE=pathfinder starts an example program instead)
# make test  installs what is missing, builds, runs every test (plus a sanitizer build)
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-rel
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build run test unit-asan bench screenshots format clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
ifdef EXAMPLE
	scripts/launch $(BUILD)/examples/$(EXAMPLE)/$(EXAMPLE).gpe
else
	scripts/launch $(BUILD)/sd/wakejingle/Wakejingle.gpe
endif

test: build unit-asan
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) --timeout 600
	ctest --test-dir $(ASAN_BUILD) -L unit --output-on-failure -j$(JOBS) --timeout 900

unit-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)

# Benchmarks are measured in a Release build of their own.
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS)
	@for b in $(BENCH_BUILD)/bench/*/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done

screenshots: build
	scripts/screenshots $(BUILD)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD)
