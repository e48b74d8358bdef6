// Engine start-up: Init hands control to the engine.
//
//   int main() {
//     if (auto r = vorn::LoadConf("vorn.config"); !r) { print r.error(); return 1; }
//     vorn::AddScene("menu", ...);
//     vorn::commands["halfSpeed"] = ...;
//     vorn::Init("menu");   // returns once the window is gone
//     ...stop what main started...
//     return 0;
//   }
//
// Init merges the configuration, sets up logging, the logical screen, the
// rates, the language and the default font, seeds the process-wide random
// generator, opens the sound device (tresk::audio::OpenDevice) on the calling
// thread, starts the scene loop, the asset loader and the console reader
// on tasks of their own, and runs the window shell on the calling (main)
// thread. When the window's life has ended it flushes the output, closes the
// log file and returns to the caller. The engine's tasks are not joined (the
// console reader may be blocked on standard input): the process-wide state
// they use is never destroyed, so the caller may end the process normally.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/window/window.h"

namespace vorn {

enum Language : std::int64_t { English = 0, German = 1 };

// The language; written by SetLang before the engine's tasks start.
extern Language Lang;
// The seed SeedRNG was last given; 0 until a non-zero seed is given.
extern std::int64_t currentSeed;

// Runs the window shell on the calling thread with entry as the engine's
// lifecycle function and returns when entry has returned. The default runs
// the SDL2 shell; tests install the headless one before Init.
extern std::function<void(const platform::window::Entry& entry)> shellMain;

void Init(const std::string& firstScene);

// The most heap arenas the process's allocator may make; Init sets it first
// (LimitHeapArenas). glibc gives a thread that allocates while the arenas are
// busy an arena of its own, up to eight per core; freed memory goes back to
// the arena it came from and serves only the threads attached to it. The
// engine runs every handler on its elastic pool, which reaches a hundred
// threads in a busy level: each scene then left small live objects spread
// over dozens of arenas, their free memory could not go back to the system
// around them, and the process grew scene after scene (250 MB held by 32
// arenas with 25 MB in use after a few campaigns) although the memory in use
// stayed the same. A few arenas shared by all threads let what a scene frees
// serve the next.
inline constexpr std::int64_t HeapArenas = 4;
void LimitHeapArenas();

// "ENGLISH" or "GERMAN" in any mix of capitals; anything else warns and
// sets English.
void SetLang(const std::string& language);

// Seeds the process-wide generator and prints the seed; 0 takes the clock,
// unless a non-zero seed was given before, which is then kept.
void SeedRNG(std::int64_t seed);

// The asset loader: with batch loading configured, every image below
// imageFolder, then every sound of audioFolder; then endLoad.
void loadAssets(const std::string& imageFolder, const std::string& audioFolder);
// Reports the end of loading on the start-up load signal (never waits).
void endLoad();

}  // namespace vorn
