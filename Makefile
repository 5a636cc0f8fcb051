# make run     installs what is missing, builds the program, starts Wakejingle on the virtual console
#              (make run EXAMPLE=pathfinder starts an example program instead)
# make test    installs what is missing, builds everything, runs every test (plus a sanitizer build)
# make boot    plays the virtual console's start-up sound as the console plays it at power-on
# make sdcard  packs the programs into a zip for the console's SD card (a console build; a PC
#              build makes BUILD/Wakejingle-sdcard-pc-ARCH.zip, for the virtual console only)
# make new NAME=mygame  makes examples/mygame/ from the template (then make run EXAMPLE=mygame)
# make test-arm  builds everything for 32-bit ARM (Debian's armel) and runs every test under qemu-arm
# make test-console  builds the console's system layer and its tests for the console (Linux 2.4,
#              old ARM ABI) and runs them under qemu-arm
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-rel
ARM_BUILD ?= build-arm
CONSOLE_BUILD ?= build-console
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The inner builds are makes too; their "Entering directory" lines say nothing here.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure program build run new boot test unit-asan test-arm test-console bench screenshots sdcard format clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

# The program with what it needs to run: the runtime, the build's tools, its SD-card folder.
program: configure
	@cmake --build $(BUILD) -j$(JOBS) --target wakejingle

# Everything: the program, the tests and the benchmarks.
build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# An example builds only what it needs.
ifdef EXAMPLE
run: configure
	@[ -f examples/$(EXAMPLE)/CMakeLists.txt ] || grep -qs "korvane_add_program($(EXAMPLE) " examples/CMakeLists.txt || \
		{ echo "make run: there is no program $(EXAMPLE) in examples/ (make new NAME=$(EXAMPLE) makes one)" >&2; exit 2; }
	@cmake --build $(BUILD) -j$(JOBS) --target $(EXAMPLE)
	scripts/launch $(BUILD)/examples/$(EXAMPLE)/$(EXAMPLE).gpe
else
run: program
	scripts/launch $(BUILD)/sd/wakejingle/Wakejingle.gpe
endif

# The virtual console's power-on: its boot loader plays the start-up sound partition.
boot: configure
	@cmake --build $(BUILD) -j$(JOBS) --target gp2x-poweron
	$(BUILD)/platform/vconsole/gp2x-poweron

# A new program from the template, picked up by the next build.
new:
	@scripts/new-program "$(NAME)"

test: build unit-asan
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) --timeout 600
	ctest --test-dir $(ASAN_BUILD) -L unit --output-on-failure -j$(JOBS) --timeout 900

unit-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)

# The 32-bit ARM build: Debian's armel libraries in a sysroot inside the tree, every test
# run under qemu-arm, headless; and the console backend linked for ARM beside it.
test-arm: deps
	@scripts/arm-sysroot $(ARM_BUILD)/sysroot
	@cmake --no-warn-unused-cli -S . -B $(ARM_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/armel.cmake $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ARM_BUILD) -j$(JOBS)
	@cmake --no-warn-unused-cli -S . -B $(ARM_BUILD)/device -DCMAKE_TOOLCHAIN_FILE=cmake/armel.cmake \
		-DARMEL_SYSROOT=$(CURDIR)/$(ARM_BUILD)/sysroot -DKORVANE_BACKEND=device $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ARM_BUILD)/device -j$(JOBS) --target wakejingle pathfinder
	env -u DISPLAY ctest --test-dir $(ARM_BUILD) --output-on-failure -j$(JOBS) --timeout 1800

# The console itself: Debian's arm-none-eabi toolchain with our system layer for Linux 2.4
# (platform/linux24/) and the libraries built for it from Debian's sources (kept in a cache
# outside the tree); each program is checked for the console's calls and instruction set
# as it links, and the tests run under qemu-arm.
test-console: deps
	@sysroot=$$(scripts/console-libraries) && \
		cmake -S platform/linux24 -B $(CONSOLE_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/gp2x.cmake \
		-DGP2X_SYSROOT=$$sysroot $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(CONSOLE_BUILD) -j$(JOBS)
	ctest --test-dir $(CONSOLE_BUILD) --output-on-failure -j$(JOBS) --timeout 600

# Benchmarks are measured in a Release build of their own.
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS)
	@for b in $(BENCH_BUILD)/bench/*/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done

screenshots: program
	@cmake --build $(BUILD) -j$(JOBS) --target pathfinder sprites text sound chat files
	scripts/screenshots $(BUILD)

# For the console (not finished: the programs do not build for it yet, see docs/console.md):
# make sdcard BUILD=build-gp2x CMAKE_FLAGS="-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/gp2x.cmake -DGP2X_SYSROOT=..."
sdcard: configure
	@cmake --build $(BUILD) -j$(JOBS) --target sdcard

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(ARM_BUILD) $(CONSOLE_BUILD)
