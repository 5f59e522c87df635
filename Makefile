# Marrowdale: all set-up and every routine task. `make run` and `make test`
# install what is missing (Debian, as root), build and go.

PACKAGES := cmake ninja-build g++ python3 pkg-config \
            libgtest-dev libbenchmark-dev libboost-graph-dev libexpat1-dev zlib1g-dev \
            libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libepoxy-dev libegl-mesa0 libgl1-mesa-dri libpng-dev \
            libfreetype-dev fonts-dejavu-core \
            libenet-dev sox libsox-fmt-mp3 xvfb lld
# Only the fuzz targets need clang and its fuzzing runtime; only the
# formatting check needs clang-format.
FUZZ_PACKAGES   := clang libclang-rt-dev
FORMAT_PACKAGES := clang-format

BUILD        ?= build
SAN_BUILD    ?= build-asan
FUZZ_SECONDS ?= 30
JOBS         ?= $(shell nproc)
GAMEDATA     := gamedata
# Extra CMake settings for every build, e.g. CMAKE_ARGS=-DMD_WERROR=ON.
CMAKE_ARGS   ?=

.PHONY: all deps deps-fuzz deps-format configure build test test-sanitize run gamedata bench fuzz \
        format format-check check-headers clean

all: build

# Installs only the packages that are missing and does nothing when all are
# there; installing needs root, and says so rather than failing on apt.
define install_missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" -ne 0 ]; then \
	    echo "make: missing packages:$$missing"; \
	    echo "make: installing them needs root: run 'sudo make $@' (or install them yourself), then again."; \
	    exit 1; \
	  fi; \
	  echo "Installing:$$missing"; \
	  export DEBIAN_FRONTEND=noninteractive; \
	  apt-get update -qq && apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

deps-fuzz:
	$(call install_missing,$(PACKAGES) $(FUZZ_PACKAGES))

deps-format:
	$(call install_missing,$(FORMAT_PACKAGES))

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, built
# with clang together with the fuzz targets (one build serves both); not
# the checks of the source text alone (label source), which `make test` ran.
# The leak checker does not follow the thread-local storage of libraries
# loaded at run time (the GL drivers) through their lookups: with this C
# library it recorded bogus ranges that crashed it at the exit of a short
# GL run. It finds that storage through the threads' own blocks instead.
SAN_CONFIGURE = CC=clang CXX=clang++ cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DMD_SANITIZE=ON -DMD_FUZZ=ON -DMD_BENCH=OFF $(CMAKE_ARGS)
test-sanitize: deps-fuzz
	$(SAN_CONFIGURE)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS) -LE '^source$$'

# With a display the game starts in its window. Without one it runs
# headless: a new game on a generated map of the default data runs for one
# game year (36000 frames of 25 ms, 9000 date steps) and is saved. Builds
# only what it runs.
RUN_TARGETS := marrowdale
RUN_SAVE    ?= save/run.mds
RUN_MAP     ?= 512
RUN_SEED    ?= 1
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then ./$(BUILD)/marrowdale --data $(GAMEDATA); \
	else echo "No display: the game plays a year headless instead."; \
	  ./$(BUILD)/marrowdale --headless --new --generate $(RUN_MAP) --seed $(RUN_SEED) --ticks 36000 \
	    --data $(GAMEDATA) --save $(RUN_SAVE) && \
	  echo "The year's game is saved in $(RUN_SAVE); on a display, look at it with ./$(BUILD)/marrowdale --view --load $(RUN_SAVE)"; fi

# Rewrites the default database in its canonical form after a hand edit.
gamedata: configure
	cmake --build $(BUILD) -j $(JOBS) --target mdtool
	./$(BUILD)/mdtool db roundtrip $(GAMEDATA)/config/MDConfig.gen $(GAMEDATA)/config/MDConfig.gen

bench: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMD_BENCH=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

# Runs every fuzz target for FUZZ_SECONDS on its seed corpus; findings go to
# fuzz/findings/ and fail the run.
fuzz: deps-fuzz
	$(SAN_CONFIGURE)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	@bash tools/fuzz_all.sh $(SAN_BUILD) $(FUZZ_SECONDS) $(JOBS)

format: deps-format
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails, naming the files, when a tracked source is not formatted.
format-check: deps-format
	@git ls-files '*.cpp' '*.h' | xargs -P $(JOBS) -n 40 clang-format --dry-run --Werror

# Fails, naming the headers, when a tracked header of the product folders
# does not compile alone with its library's flags (it needs only the
# configured tree's compile commands, not the build).
check-headers: configure
	@python3 tools/check_headers.py $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
