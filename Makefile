# Everything a player or a maintainer needs, from a fresh Debian machine:
#   make run        install what is missing to build and play, build, and play (the scores are
#                   kept in ~/.local/share/tumbo, never in build/)
#   make test       install the test tools too, build, and run every test: the normal build, a
#                   clang++ build of the program, the same tests under AddressSanitizer and
#                   UndefinedBehaviorSanitizer, a short fuzz run, and the web page in headless
#                   Chromium
#   make install    the game under $(DESTDIR)$(PREFIX); make uninstall removes exactly what that
#                   prefix's install put there (its list is kept in share/tumbo/installed-files)
#   make deb        the Debian packages, built by dpkg-buildpackage from debian/:
#                   build/tumbo_VERSION_ARCH.deb and build/tumbo-data_VERSION_all.deb
#   make web        the game as a web page in build-web/ (any static web server can serve it)
#   make web-run    serve build-web/ on 127.0.0.1 and print its address; WORLD=URL gives the page
#                   that world table (build-web/world.json), without WORLD it has none
#   make server-run build the world-table server and serve it on 127.0.0.1 with an SQLite file
#                   in build/, printing its address; the page of make web-run may call it
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
PREFIX ?= /usr/local
DESTDIR ?=
# Tests and benchmarks: built when their packages are there (AUTO); the test targets ask for ON.
TESTS ?=
# The world-table server: built when its packages are there (AUTO); the targets that need it ask
# for ON.
SERVER ?=
WEB_PORT ?= 8640
SERVER_PORT ?= 8650
# The world table the page of web-run sends to and reads, e.g. http://127.0.0.1:8650/ for the
# one of server-run; none when empty. Handed to the recipe through the environment, as data.
WORLD ?=
export WORLD
# Emscripten's linker runs node scripts that need Debian's node modules (acorn), which a node
# from elsewhere does not look for by itself.
export NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))

.PHONY: all deps deb-deps test-deps web-deps configure build run test test-main test-clang \
	test-sanitize fuzz-build test-fuzz test-web test-package web web-run server-deps server-run \
	bench fuzz install uninstall deb clean

all: build

# What building and playing need; deb-deps adds the packaging tools, test-deps what the tests
# and the package's checks need.
deps:
	@./scripts/install-deps
deb-deps:
	@./scripts/install-deps --deb
test-deps:
	@./scripts/install-deps --test
web-deps:
	@./scripts/install-deps --web
server-deps:
	@./scripts/install-deps --server

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  $(if $(TESTS),-DTUMBO_TESTS=$(TESTS)) $(if $(SERVER),-DTUMBO_SERVER=$(SERVER)) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# From the source tree, which holds no pictures: the game takes them from build/play and keeps
# its scores in the player's data folder, as an installed one does.
run: build
	./$(BUILD_DIR)/tumbo

install: build
	@DESTDIR="$(DESTDIR)" ./scripts/install-game install $(BUILD_DIR) $(PREFIX)

# Needs no build: the list of what to remove is in the installed tree.
uninstall:
	@DESTDIR="$(DESTDIR)" ./scripts/install-game uninstall $(PREFIX)

# dpkg-buildpackage builds in a copy of the tree under build/deb, with Debian's flags.
deb: deb-deps
	@./scripts/make-deb $(BUILD_DIR) $(JOBS)

test: test-main test-clang test-sanitize test-fuzz test-web test-package

test-main: test-deps
	@$(MAKE) --no-print-directory build TESTS=ON SERVER=ON
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The program and its hosts built again with clang++ and LLVM's own standard library, warnings
# fatal: what g++ and libstdc++ forgive (a header pulled in by another, a name that clashes
# with a system one) fails here before another toolchain finds it.
test-clang: test-deps
	@CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DTUMBO_TESTS=OFF >/dev/null
	@cmake --build build-clang --target tumbo tumbo-headless tumbo-server -j $(JOBS)

# The unit tests and the scripted journeys again, with every sanitizer report fatal.
test-sanitize: test-deps
	@cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUMBO_SANITIZE=ON \
	  -DTUMBO_TESTS=ON >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-sanitize --output-on-failure -j $(JOBS) -LE window

fuzz-build: test-deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTUMBO_FUZZ=ON -DTUMBO_WERROR=OFF -DTUMBO_TESTS=ON >/dev/null
	@cmake --build build-fuzz --target fuzzers -j $(JOBS)

# A bounded fuzz run of every target (about FUZZ_SECONDS each); `make fuzz FUZZ_SECONDS=3600` runs longer.
test-fuzz: fuzz-build
	./scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS)

fuzz: test-fuzz

# The web page: the program compiled by Debian's Emscripten, with the fonts and the pictures that
# the native build generates.
web: web-deps build
	@emcmake cmake -S . -B build-wasm -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DTUMBO_NATIVE_BUILD=$(abspath $(BUILD_DIR)) -DTUMBO_SITE_DIR=$(abspath build-web) >/dev/null
	@cmake --build build-wasm -j $(JOBS)

# Served as a real host serves it, gzip included (tests/web/serve.js), so that what the budgets
# measure is what a player's browser gets. The page has a world table when world.json beside it
# names one.
web-run: web
	@if [ -n "$$WORLD" ]; then \
	  node -e 'require("fs").writeFileSync(process.argv[1], JSON.stringify({ url: process.env.WORLD }) + "\n")' \
	    build-web/world.json; \
	else \
	  rm -f build-web/world.json; \
	fi
	@node tests/web/serve.js build-web $(WEB_PORT)

# The page played in headless Chromium against the scripted host's screens, with a real
# world-table server, and the waits' contract on the web host (its program built beside the
# page's, in build-wasm/contract).
test-web: test-deps web
	@$(MAKE) --no-print-directory configure SERVER=ON
	@cmake --build $(BUILD_DIR) --target tumbo-server -j $(JOBS)
	@cmake --build build-wasm --target tumbo_web_contract -j $(JOBS)
	TUMBO_BUILD_DIR=$(abspath $(BUILD_DIR)) TUMBO_SITE_DIR=$(abspath build-web) \
	  TUMBO_WEB_CONTRACT_DIR=$(abspath build-wasm/contract) ./tests/web/run-web-tests

# The world table on this machine: an SQLite file in build/ that outlives the server. The page
# that web-run serves may call it (CORS), by either name of this machine.
server-run: server-deps
	@$(MAKE) --no-print-directory configure SERVER=ON
	@cmake --build $(BUILD_DIR) --target tumbo-server -j $(JOBS)
	./$(BUILD_DIR)/tumbo-server --listen 127.0.0.1:$(SERVER_PORT) --database $(BUILD_DIR)/world.sqlite \
	  --allow-origin http://127.0.0.1:$(WEB_PORT) --allow-origin http://localhost:$(WEB_PORT)

# The packages as a distribution checks them: lintian, the validators, a second build elsewhere
# and later that must give the same bytes, and install, upgrade, purge, the game and the
# autopkgtest in a clean Debian chroot (kept in build/package-test for the next run).
test-package: test-deps deb
	TUMBO_BUILD_DIR=$(abspath $(BUILD_DIR)) JOBS=$(JOBS) ./tests/package/run-package-tests

bench: test-deps web
	@$(MAKE) --no-print-directory build TESTS=ON SERVER=ON
	@cmake --build $(BUILD_DIR) --target benchmarks -j $(JOBS)
	@./bench/run-benchmarks $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-clang build-fuzz build-wasm build-web
