# make run     installs what is missing, builds the program, starts Wakejingle on the virtual console
#              (make run EXAMPLE=pathfinder starts an example program instead)
# make test    installs what is missing, builds everything, runs every test (plus a sanitizer build)
# make boot    plays the virtual console's start-up sound as the console plays it at power-on
# make sdcard  packs the programs into a zip for the console's SD card (a console build; a PC
#              build makes BUILD/Wakejingle-sdcard-pc-ARCH.zip, for the virtual console only)
# make new NAME=mygame  makes examples/mygame/ from the template (then make run EXAMPLE=mygame)
#              (make new NAME=mygame DIR=../mygame makes a project of its own there, built
#              with the installed Korvane: its README says how)
# make install  installs Korvane for programs of their own (PREFIX=/usr/local)
# make test-arm  builds everything for 32-bit ARM (Debian's armel) and runs every test under qemu-arm
# make bench-arm counts the benchmarks' calls and the programs' frames on the console's processor
#              (ARM920T, under qemu-arm with our counting plugin), each figure against its goal
# make test-console  builds the console's system layer and its tests for the console (Linux 2.4,
#              old ARM ABI) and runs them under qemu-arm, then builds Wakejingle for the console
#              (console backend, checked as it links) in build-console/project
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-rel
ARM_BUILD ?= build-arm
BENCH_ARM_BUILD ?= build-arm-bench
CONSOLE_BUILD ?= build-console
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The inner builds are makes too; their "Entering directory" lines say nothing here.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure program build run new install boot test unit-asan test-arm test-console bench bench-arm screenshots sdcard format clean

all: build

# What the goals need installed: make run and make boot only what running needs
# (scripts/install-deps run), every other goal also what testing needs.
DEPS_SET := $(if $(filter-out run boot program new,$(or $(MAKECMDGOALS),all)),test,run)

# Repeated runs skip the steps that have nothing to do, so that a make run or make boot
# with nothing to build starts at once. Stamps under $(BUILD)/.make stand for the steps:
# the package check runs again when the package list or the installed packages changed,
# the configure when the flags or the packages changed (after that, the build
# reconfigures by itself when a CMakeLists changes), and a build when a file it is made
# from is newer than its last success.
STAMPS := $(BUILD)/.make
DPKG_STATUS := $(wildcard /var/lib/dpkg/status)
SOURCE_DIRS := CMakeLists.txt cmake include platform runtime app tools
FACTORY_IMAGE := $(BUILD)/gp2x/dev/mtdblock/2.img

deps: $(STAMPS)/deps-$(DEPS_SET)

# The stamp takes the time of the last change to the package list or to the installed
# packages, so that the configure runs again only after such a change.
$(STAMPS)/deps-%: scripts/install-deps $(DPKG_STATUS)
	@mkdir -p $(STAMPS)
	@scripts/install-deps $*
	@touch -r "$$(ls -t $^ | head -n 1)" $@

# The flags of the last configure, rewritten only when they change.
$(STAMPS)/flags: FORCE
	@mkdir -p $(STAMPS)
	@printf '%s\n' '$(CMAKE_FLAGS)' | cmp -s - $@ || printf '%s\n' '$(CMAKE_FLAGS)' > $@

# $(call configure-tree,DIR,FLAGS): CMake's configure of DIR, its words shown only when
# it fails; a failed one leaves no cache and no compiler checks behind, so the next try
# starts afresh.
define configure-tree
	@mkdir -p $(1)
	@cmake -S . -B $(1) $(2) >$(1)/configure.log 2>&1 || { \
		cat $(1)/configure.log >&2; \
		rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles/[0-9]*; \
		echo "make: configuring $(1) failed; CMake's words are above" >&2; exit 1; }
endef

configure: $(STAMPS)/configured
$(STAMPS)/configured: $(STAMPS)/flags $(STAMPS)/deps-$(DEPS_SET) $(if $(wildcard $(BUILD)/CMakeCache.txt),,FORCE)
	$(call configure-tree,$(BUILD),$(CMAKE_FLAGS))
	@touch $@

# $(call quick-build,TARGET,OUTPUTS): builds TARGET, with the build's words on standard
# error, unless its OUTPUTS are all there and nothing under SOURCE_DIRS changed since it
# was last built.
define quick-build
	@stamp=$(STAMPS)/built-$(1); \
	if [ ! -e $$stamp ] || ! ls $(2) >/dev/null 2>&1 || \
		[ -n "$$(find $(SOURCE_DIRS) $(STAMPS)/configured -newer $$stamp -print -quit)" ]; then \
		touch $$stamp.next && cmake --build $(BUILD) -j$(JOBS) --target $(1) >&2 && mv $$stamp.next $$stamp; \
	fi
endef

# The program with what it needs to run: the runtime, the build's tools, its SD-card folder.
program: configure
	$(call quick-build,wakejingle,$(BUILD)/sd/wakejingle/Wakejingle.gpe $(FACTORY_IMAGE))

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
# Standard output carries only what the boot loader prints.
boot: configure
	$(call quick-build,gp2x-poweron,$(BUILD)/platform/vconsole/gp2x-poweron $(FACTORY_IMAGE))
	@$(BUILD)/platform/vconsole/gp2x-poweron

FORCE:

# A new program from the template, picked up by the next build; with DIR, a project of
# its own in that folder. The configured build says which names are taken. NAME and DIR
# reach the script through the environment, unexpanded: no shell, no make function and no
# make started below ever reads them as code (make would expand them to export them, and
# passes command-line variables on to the makes it starts).
unexport NAME DIR PREFIX
ifneq ($(filter new install,$(MAKECMDGOALS)),)
MAKEOVERRIDES :=
endif
new: export KORVANE_NEW_NAME = $(value NAME)
new: export KORVANE_NEW_DIR = $(value DIR)
new: configure
	@scripts/new-program --build $(BUILD) $${KORVANE_NEW_DIR:+--dir "$$KORVANE_NEW_DIR"} "$$KORVANE_NEW_NAME"

# Korvane for programs in repositories of their own (find_package(Korvane)); the prefix
# reaches the command through the environment too.
PREFIX ?= /usr/local
install: export KORVANE_PREFIX = $(value PREFIX)
install: configure
	@cmake --build $(BUILD) -j$(JOBS) --target korvane korvane_entry sbxpack fontgen
	cmake --install $(BUILD) --prefix "$$KORVANE_PREFIX"

test: build unit-asan
	ctest --test-dir $(BUILD) --no-tests=error --output-on-failure -j$(JOBS) --timeout 600
	ctest --test-dir $(ASAN_BUILD) -L unit --no-tests=error --output-on-failure -j$(JOBS) --timeout 900

unit-asan: deps
	$(call configure-tree,$(ASAN_BUILD),-DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BENCH=OFF)
	@cmake --build $(ASAN_BUILD) -j$(JOBS)

# The 32-bit ARM build: Debian's armel libraries in a sysroot inside the tree, every test
# run under qemu-arm, headless; and the console backend linked for ARM beside it.
test-arm: deps
	@scripts/arm-sysroot $(ARM_BUILD)/sysroot
	$(call configure-tree,$(ARM_BUILD),--no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/armel.cmake $(CMAKE_FLAGS))
	@cmake --build $(ARM_BUILD) -j$(JOBS)
	$(call configure-tree,$(ARM_BUILD)/device,--no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/armel.cmake \
		-DARMEL_SYSROOT=$(CURDIR)/$(ARM_BUILD)/sysroot -DKORVANE_BACKEND=device $(CMAKE_FLAGS))
	@cmake --build $(ARM_BUILD)/device -j$(JOBS) --target wakejingle pathfinder
	env -u DISPLAY ctest --test-dir $(ARM_BUILD) --output-on-failure -j$(JOBS) --timeout 1800

# The console itself: Debian's arm-none-eabi toolchain with our system layer for Linux 2.4
# (platform/linux24/) and the libraries built for it from Debian's sources (kept in a cache
# outside the tree); each program is checked for the console's calls and instruction set
# as it links, and the tests run under qemu-arm.
test-console: deps
	@mkdir -p $(CONSOLE_BUILD)/project
	@# The toolchain file's flags reach only a new cache: one older than the file goes.
	@for cache in $(CONSOLE_BUILD)/CMakeCache.txt $(CONSOLE_BUILD)/project/CMakeCache.txt; do \
		if [ -f $$cache ] && { [ cmake/gp2x.cmake -nt $$cache ] || \
			[ platform/linux24/compile-flags -nt $$cache ]; }; then rm -f $$cache; fi; done
	@sysroot=$$(scripts/console-libraries) && \
		cmake -S platform/linux24 -B $(CONSOLE_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/gp2x.cmake \
		-DGP2X_SYSROOT=$$sysroot $(CMAKE_FLAGS) >$(CONSOLE_BUILD)/configure.log 2>&1 || { \
		cat $(CONSOLE_BUILD)/configure.log >&2; \
		rm -rf $(CONSOLE_BUILD)/CMakeCache.txt $(CONSOLE_BUILD)/CMakeFiles/[0-9]*; \
		echo "make: configuring $(CONSOLE_BUILD) failed; CMake's words are above" >&2; exit 1; }
	@cmake --build $(CONSOLE_BUILD) -j$(JOBS)
	env -u DISPLAY ctest --test-dir $(CONSOLE_BUILD) --no-tests=error --output-on-failure -j$(JOBS) --timeout 600
	@# The whole project for the console with its own backend in a tree of its own: the
	@# runtime and Wakejingle must compile, link and pass the call check (run at link).
	@mkdir -p $(CONSOLE_BUILD)/project
	@sysroot=$$(scripts/console-libraries) && \
		cmake -S . -B $(CONSOLE_BUILD)/project -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/gp2x.cmake \
		-DGP2X_SYSROOT=$$sysroot -DKORVANE_BACKEND=device $(CMAKE_FLAGS) \
		>$(CONSOLE_BUILD)/project/configure.log 2>&1 || { \
		cat $(CONSOLE_BUILD)/project/configure.log >&2; \
		echo "make: configuring $(CONSOLE_BUILD)/project failed; CMake's words are above" >&2; exit 1; }
	@cmake --build $(CONSOLE_BUILD)/project -j$(JOBS) --target wakejingle

# Benchmarks are measured in a Release build of their own.
bench: deps
	$(call configure-tree,$(BENCH_BUILD),-DCMAKE_BUILD_TYPE=Release)
	@cmake --build $(BENCH_BUILD) -j$(JOBS)
	@for b in $(BENCH_BUILD)/bench/*/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done

# Instruction counts and cycle estimates on the console's processor (scripts/bench-arm).
bench-arm: deps
	@JOBS=$(JOBS) scripts/bench-arm $(BENCH_ARM_BUILD)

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
