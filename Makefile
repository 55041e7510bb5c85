# The two commands of the README, over a CMake + Ninja build in build/.
#   make test   build everything and run every test
#   make demo   build everything and run the installer on the sample product
BUILD      ?= build
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc)

# Debian packages the build and the tests need.
PACKAGES = cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev \
           libbenchmark-dev libncurses-dev libgif-dev libvterm-dev tmux python3-pil

.PHONY: all build test demo packages clean

all: build

packages:
	@./.ci/packages $(PACKAGES)

$(BUILD)/build.ninja: CMakeLists.txt | packages
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: packages $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

demo: build
	@if [ -x demo/run ]; then demo/run $(BUILD) $(MEDIA); \
	else echo "make demo: everything is built in $(BUILD)/bin; the sample product is not there yet."; fi

clean:
	rm -rf $(BUILD)
