# Entry points. `make test` is what CI runs.
.PHONY: setup test bench run asan clean

setup:
	@scripts/setup

test: setup
	cmake --preset dev
	cmake --build --preset dev
	ctest --preset dev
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

clean:
	rm -rf build
