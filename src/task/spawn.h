// Spawn: run a function on the engine's elastic thread pool.
//
// The pool reuses idle threads and starts a new one whenever no thread is
// free, so tasks may block on one another without deadlocking the pool (a
// fixed-size pool would). Threads that stay idle for a while retire.
#pragma once

#include <cstddef>
#include <functional>

namespace task {

using Fn = std::function<void()>;

// Runs fn on a pool thread. Never blocks on other tasks.
void Spawn(Fn fn);

// Number of pool threads alive right now (for tests and benchmarks).
std::size_t PoolThreads();

}  // namespace task
