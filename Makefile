# Entry points for people; CMake does the real work.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
TSAN_BUILD ?= build-tsan
DEB_BUILD  ?= build-deb
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# make install PREFIX=/usr DESTDIR=/tmp/stage: an empty PREFIX keeps the configured prefix
# (/usr/local unless CMAKE_ARGS says otherwise).
PREFIX     ?=
DESTDIR    ?=

.PHONY: all build run test test-sanitize test-tsan test-slow tests-on install uninstall deb bench \
        perf-compare match match-fast fuzz fuzz-build fuzz-long memcheck clean

all: build

# A fresh build folder holds the engine and its tools only, so that `make run` needs nothing but
# cmake, make and g++; the test targets switch the tests on (GoogleTest and Python 3).
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Builds the engine alone, then starts it in the current directory (it keeps random.tab there).
run: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target zorvani
	./$(BUILD)/zorvani

tests-on:
	@grep -qx 'ZORVANI_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt 2>/dev/null || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DZORVANI_TESTS=ON $(CMAKE_ARGS)

# Builds and runs every test except the deep perft counts (label "slow", see test-slow).
test: tests-on
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE slow

test-slow: tests-on
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L slow

# The engine in PREFIX/games, its manual page, xboard's plugin file and logo, README and
# licence (the doc folder); DESTDIR stages the tree elsewhere. Remove it with `make uninstall`.
install: $(BUILD)/CMakeCache.txt
	$(if $(PREFIX),cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX))
	cmake --build $(BUILD) -j $(JOBS) --target zorvani zorvani-perft zorvani-bench zorvani-man
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

# Removes every file that the last `make install` from $(BUILD) wrote (its install_manifest.txt);
# give the same DESTDIR as the install.
uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/uninstall.cmake

# A Debian package, $(DEB_BUILD)/zorvani_VERSION_ARCH.deb, from a release build of its own
# (dependencies computed by dpkg-shlibdeps: Debian package dpkg-dev).
deb:
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DZORVANI_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr $(CMAKE_ARGS)
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB
	@ls $(DEB_BUILD)/*.deb

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZORVANI_SANITIZE=ON -DZORVANI_TESTS=ON \
	  $(CMAKE_ARGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS) -LE 'slow|gui'

# The parallel search's tests under ThreadSanitizer (clang; Debian packages clang and
# libclang-rt-14-dev): the search and table tests of several threads, and the transcripts at
# four threads. Any race the checker reports fails the test that met it. The checker's pause at
# the end of a process with threads is shortened from a second to 50 ms, so that the transcripts
# can still ask the process to end within a second.
TSAN_TESTS ?= Parallel|SharedTable|transcript[.]threads
test-tsan:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DZORVANI_TSAN=ON -DZORVANI_TESTS=ON -DZORVANI_PROFILE_BUILD=OFF $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target zorvani test-search test-tables
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 atexit_sleep_ms=50" \
	  ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

bench: build
	./$(BUILD)/zorvani-bench

# Perft speed beside Stockfish's on the same positions in one run, the bench, and the node rate
# of st searches beside HoiChess's (Debian packages stockfish hoichess); PERF_BUILD picks the
# build to measure, BASE_BUILD (optional) a second build to measure it against.
PERF_BUILD ?= $(BUILD)
BASE_BUILD ?=
perf-compare: build
	BASE_BUILD=$(BASE_BUILD) tools/perf_compare.sh $(PERF_BUILD)

# Real games in xboard against Fairy-Max, headless (Debian packages xboard xvfb fairymax
# x11-apps imagemagick); PGN, logs, report and final.png go to $(MATCH_OUT).
# MATCH_TC (minutes[:seconds]) and MATCH_INC (seconds) set the clock, 1 min + 1 s by default.
# MATCH_OPENING=tests/gui/underpromotion-opening.pgn starts the even instances' games from
# an opening with a knight under-promotion for each colour; MATCH_POSITION=file.fen starts every
# game from that position; MATCH_UCI=1 plays Zorvani in UCI mode through polyglot.
# match-fast plays MATCH_GAMES at 1 min + 0 s, then MATCH_GAMES at 30 s + 0 s.
MATCH_GAMES    ?= 20
MATCH_PARALLEL ?= 5
MATCH_OUT      ?= tests/gui/out/match
MATCH_TC       ?= 1:00
MATCH_INC      ?= 1
MATCH_OPENING  ?=
MATCH_POSITION ?=
MATCH_UCI      ?=
match_options = --engine $(BUILD)/zorvani --games $(MATCH_GAMES) --parallel $(MATCH_PARALLEL) \
  $(if $(MATCH_OPENING),--opening $(MATCH_OPENING)) \
  $(if $(MATCH_POSITION),--position $(MATCH_POSITION)) $(if $(MATCH_UCI),--uci)
match: build
	python3 tests/gui/run_match.py $(match_options) --tc $(MATCH_TC) --inc $(MATCH_INC) \
	  --out $(MATCH_OUT)

match-fast: build
	status=0; \
	python3 tests/gui/run_match.py $(match_options) --tc 1:00 --inc 0 --out $(MATCH_OUT)-1min \
	  || status=1; \
	python3 tests/gui/run_match.py $(match_options) --tc 0:30 --inc 0 --out $(MATCH_OUT)-30s \
	  || status=1; \
	exit $$status

# The in-process fuzz targets (tests/fuzz) under libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in FUZZ_BUILD (clang, Debian packages clang and libclang-rt-14-dev):
# FUZZ_JOBS instances over all targets for FUZZ_SECONDS. A crash or a hang fails; a crash is
# minimised into tests/fuzz/regressions/, which `make test` replays. fuzz-long runs for hours
# on the corpus the earlier runs left in FUZZ_BUILD/corpus. FUZZ_ARGS passes more options to
# tests/fuzz/run_fuzz.py (--targets uci, --executions 10000000 to stop early, see --help).
FUZZ_BUILD        ?= build-fuzz
FUZZ_SECONDS      ?= 60
FUZZ_JOBS         ?= 4
FUZZ_LONG_SECONDS ?= 14400
FUZZ_LONG_JOBS    ?= 6
FUZZ_ARGS         ?=
fuzz-build:
	@grep -qx 'ZORVANI_FUZZER:BOOL=ON' $(FUZZ_BUILD)/CMakeCache.txt 2>/dev/null || \
	  CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVANI_SANITIZE=ON \
	    -DZORVANI_FUZZER=ON -DZORVANI_TESTS=ON $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz-targets

fuzz: fuzz-build
	python3 tests/fuzz/run_fuzz.py --build $(FUZZ_BUILD) --seconds $(FUZZ_SECONDS) --jobs $(FUZZ_JOBS) \
	  $(FUZZ_ARGS)

fuzz-long: fuzz-build
	python3 tests/fuzz/run_fuzz.py --build $(FUZZ_BUILD) --seconds $(FUZZ_LONG_SECONDS) \
	  --jobs $(FUZZ_LONG_JOBS) --progress 300 $(FUZZ_ARGS)

# Valgrind memcheck over a 40-move self-play game: no error, no leak, counters at 0.
memcheck: build
	tests/reliability/memcheck.sh $(BUILD)/zorvani

# Engine against engine through pipes, GAMES games with SOAK_JOBS side by side, every move
# checked by Stockfish (Debian package stockfish); report, games and fault logs in SOAK_OUT.
GAMES         ?= 100
SOAK_JOBS     ?= 6
SOAK_TC       ?= 1+0.1
SOAK_PROTOCOL ?= all
SOAK_OUT      ?= $(BUILD)/soak
SOAK_ARGS     ?=
.PHONY: soak
soak: build
	python3 tests/soak/run_soak.py --engine $(BUILD)/zorvani --games $(GAMES) -j $(SOAK_JOBS) \
	  --tc $(SOAK_TC) --protocol $(SOAK_PROTOCOL) --out $(SOAK_OUT) $(SOAK_ARGS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(DEB_BUILD)
