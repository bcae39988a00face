# Conventional entry points; the builds themselves are the CMake presets.
#   make demo    build the Linux library and the command-line tool, run its demo
#   make test    build all four presets and run every test suite
#   make bench   build natively (and the Windows benchmark) and run the benchmarks
#   make fuzz    run the fuzzers
#   make install build natively and install into PREFIX (default /usr/local)
#   make package build the Windows presets and make their zips (build/win64, build/win32)
# BUILD_PREFIX puts the build trees elsewhere (default build/<preset>).

SHELL := /bin/bash
BUILD_PREFIX ?= build/
PRESETS := native native-asan win64 win32

NATIVE_PACKAGES := cmake ninja-build g++ libgcrypt20-dev libgpg-error-dev googletest \
  libgtest-dev libbenchmark-dev libssl-dev openssl python3 libgmp-dev pkgconf \
  libgwenhywfar-core-dev gwenhywfar-tools aqbanking-tools \
  default-jdk-headless libhbci4j-core-java
WINDOWS_PACKAGES := mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix \
  mingw-w64-tools libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev \
  wine wine64 wine32:i386 libwine-dev locales m4 patch
# A German system for the Windows script clients under Wine.
WINDOWS_LOCALES := de_DE.UTF-8
FUZZ_PACKAGES := clang libclang-rt-14-dev
# What the Windows zips need: the build tools and the Windows builds' own
# packages (googletest's sources, since the zips come from the trees that
# make test builds), none of the fuzzers' or the native suites'.
PACKAGE_PACKAGES := cmake ninja-build make googletest $(WINDOWS_PACKAGES)

# VMZIM_JOBS limits the parallel jobs when several builds share the machine.
JOBS := $(or $(VMZIM_JOBS),$(shell nproc))

NATIVE := $(BUILD_PREFIX)native
RDHTOOL := $(NATIVE)/tools/rdhtool/rdhtool

PREFIX ?= /usr/local

.PHONY: all test bench demo fuzz install package packages native-packages fuzz-packages \
  package-packages native clean

all: native

packages:
	@bash .ci/install-packages.sh $(NATIVE_PACKAGES) $(WINDOWS_PACKAGES) $(FUZZ_PACKAGES)
	@bash .ci/install-locale.sh $(WINDOWS_LOCALES)

native-packages:
	@bash .ci/install-packages.sh $(NATIVE_PACKAGES)

fuzz-packages:
	@bash .ci/install-packages.sh $(NATIVE_PACKAGES) $(FUZZ_PACKAGES)

package-packages:
	@bash .ci/install-packages.sh $(PACKAGE_PACKAGES)

native: native-packages
	cmake --preset native -B $(NATIVE)
	cmake --build $(NATIVE) -j $(JOBS)

test: packages
	@bash .ci/run-tests.sh $(BUILD_PREFIX) $(PRESETS)

demo: native
	@if [ -x $(RDHTOOL) ]; then \
	  $(RDHTOOL) demo; \
	else \
	  echo "The demo comes with the command-line tool rdhtool, which this tree does not build yet."; \
	fi

install: native
	cmake --install $(NATIVE) --prefix $(PREFIX)

package: package-packages
	@for preset in win64 win32; do \
	  cmake --preset $$preset -B $(BUILD_PREFIX)$$preset && \
	  cmake --build $(BUILD_PREFIX)$$preset -j $(JOBS) && \
	  (cd $(BUILD_PREFIX)$$preset && cpack -G ZIP) || exit 1; \
	done

bench: native packages
	cmake --build $(NATIVE) --target vmzim_bench vmzim_interface_bench
	@for preset in win64 win32; do \
	  cmake --preset $$preset -B $(BUILD_PREFIX)$$preset >/dev/null && \
	  cmake --build $(BUILD_PREFIX)$$preset --target vmzim_interface_bench || exit 1; \
	done
	@bash bench/run.sh $(BUILD_PREFIX)

fuzz: fuzz-packages
	@if [ -f fuzz/run.sh ]; then \
	  bash fuzz/run.sh; \
	else \
	  echo "This tree has no fuzzers yet."; \
	fi

clean:
	rm -rf $(addprefix $(BUILD_PREFIX),$(PRESETS))
