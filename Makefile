# Entry points. `make test` is what CI runs.
.PHONY: setup test bench run asan fuzz clean

setup:
	@scripts/setup

# The check preset is the dev build with line tables only: the same code,
# warnings and tests, in a fraction of dev's compile time.
test: setup
	cmake --preset check
	cmake --build --preset check
	ctest --preset check
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

bench: setup
	cmake --preset release
	cmake --build --preset release
	@set -e; for b in build/release/bench/bench_*; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

# ARGS go to the game, e.g. make run ARGS="--cpuprofile cpu.prof".
run: setup
	@scripts/run $(ARGS)

asan: setup
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# Coverage-guided fuzzing of every reader of outside input (clang-16,
# libFuzzer, ASan + UBSan). FUZZ_RUNS, FUZZ_SECONDS and FUZZ_JOBS bound it
# (see scripts/fuzz); the seed corpora also replay as unit tests in `make test`.
fuzz:
	@scripts/setup --fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz
	scripts/fuzz

clean:
	rm -rf build
