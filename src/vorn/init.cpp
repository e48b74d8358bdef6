/*
 * Runs engine start-up. Init limits the heap arenas, opens the log, merges the configuration and
 * copies its values into the engine's globals, then sets the font defaults, seeds the generator
 * and opens the sound device, all on the calling thread. It then spawns the scene loop, the asset
 * loader and the console reader and hands the thread to shellMain, which blocks until the
 * lifecycle function returns. The asset loader always ends in endLoad, so whatever waits on
 * startupLoadCh is released even when batch loading is off or fails.
 */
#include "vorn/init.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/window/sdl.h"
#include "task/spawn.h"
#include "tresk/audio/audio.h"
#include "vorn/alg/random.h"
#include "vorn/audio/audio.h"
#include "vorn/config.h"
#include "vorn/console.h"
#include "vorn/dlog/dlog.h"
#include "vorn/render/font.h"
#include "vorn/render/loader.h"
#include "vorn/scene.h"
#include "vorn/values.h"
#include "vorn/window.h"

namespace vorn {

Language Lang = English;
std::int64_t currentSeed = 0;

std::function<void(const platform::window::Entry&)> shellMain =
    [](const platform::window::Entry& entry) {
      // A shell error is only logged; Init still flushes the output and closes the log afterwards.
      if (auto r = platform::window::sdl::Main(entry); !r) dlog::Error(r.error().Text());
    };

void SetLang(const std::string& language) {
  std::string up = language;
  // The cast to unsigned char keeps std::toupper defined for bytes above 127. "German" becomes
  // "GERMAN", while "de" is warned about as "DE" and falls back to English.
  std::transform(up.begin(), up.end(), up.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (up == "GERMAN") {
    Lang = German;
  } else if (up == "ENGLISH") {
    Lang = English;
  } else {
    dlog::Warn("Unknown language string:", up, "Language set to English");
    Lang = English;
  }
}

void SeedRNG(std::int64_t seed) {
  // After SeedRNG(42), a later SeedRNG(0), such as the one in Init, keeps 42 and only prints it.
  if (currentSeed != 0 && seed == 0) {
    std::printf("Vorn Seed was already set to : %lld\n", static_cast<long long>(currentSeed));
    std::fflush(stdout);
    return;
  }
  // The value given is stored, not a clock seed. After a clock-seeded start currentSeed stays 0,
  // and a further call with 0 reseeds from the clock.
  currentSeed = seed;
  if (seed == 0) seed = alg::ClockSeed();
  alg::Seed(seed);
  // The printed and logged seed is the one actually used, including a clock value, so a run can be
  // repeated by passing it in.
  std::printf("\n~~~~~~~~~~~~~~~\nVorn Seed: %lld\n", static_cast<long long>(seed));
  std::fflush(stdout);
  dlog::FileWrite("Vorn seed:", seed);
  std::printf("\n~~~~~~~~~~~~~~~\n");
  std::fflush(stdout);
}

void endLoad() {
  dlog::Info("Done Loading");
  startupLoadCh.Fire();
  dlog::Info("Startup load signal sent");
}

void loadAssets(const std::string& imageFolder, const std::string& audioFolder) {
  if (conf.BatchLoad) {
    dlog::Info("Loading Images");
    if (auto r = render::BatchLoad(imageFolder); !r) {
      dlog::Error(r.error().Text());
    } else {
      dlog::Info("Done Loading Images");
      dlog::Info("Loading Audio");
      // Audio is tried only after the images have loaded.
      if (auto err = audio::BatchLoad(audioFolder)) {
        dlog::Error(err->Text());
      } else {
        dlog::Info("Done Loading Audio");
      }
    }
  }
  endLoad();
}

void LimitHeapArenas() {
#if defined(__GLIBC__)
  (void)mallopt(M_ARENA_MAX, static_cast<int>(HeapArenas));
#endif
}

void Init(const std::string& firstScene) {
  // Called before any task is spawned, so every later thread meets the limited arenas.
  LimitHeapArenas();
  dlog::CreateLogFile();
  initConf();
  // The configuration must be merged before its debug settings are applied.
  dlog::SetStringDebugLevel(conf.Debug.Level);
  dlog::SetFilter(conf.Debug.Filter);
  dlog::Info("Vorn Init Start");

  ScreenWidth = conf.Screen.Width;
  ScreenHeight = conf.Screen.Height;
  FrameRate = conf.FrameRate;
  DrawFrameRate = conf.DrawFrameRate;
  SetLang(conf.Language);

  std::error_code ec;
  // The error_code overload does not throw; with an empty wd the asset folders below become
  // relative paths.
  const std::filesystem::path wd = std::filesystem::current_path(ec);  // empty on failure
  render::SetFontDefaults(wd.string(), conf.Assets.AssetPath, conf.Assets.FontPath,
                          conf.Font.Hinting, conf.Font.Color, conf.Font.File, conf.Font.Size,
                          conf.Font.DPI);
  SeedRNG(0);

  const std::string imageFolder = (wd / conf.Assets.AssetPath / conf.Assets.ImagePath).string();
  const std::string audioFolder = (wd / conf.Assets.AssetPath / conf.Assets.AudioPath).string();

  // SDL starts its subsystems from the main thread only, and from here on
  // the main thread runs SDL's video: the sound device opens now, before any
  // task can make the first sound.
  tresk::audio::OpenDevice();

  dlog::Info("Init Scene Loop");
  // The lambdas copy firstScene and the folder names because the tasks are not joined and outlive
  // Init's locals.
  task::Spawn([firstScene] { sceneLoop(firstScene); });
  dlog::Info("Init asset load");
  task::Spawn([imageFolder, audioFolder] { loadAssets(imageFolder, audioFolder); });
  dlog::Info("Init Console");
  task::Spawn([] { debugConsole(stdin); });

  dlog::Info("Init Main Driver");
  shellMain(lifecycleLoop);

  // Not fflush(nullptr): that also locks standard input, which the console
  // reader holds while it waits for a line.
  std::fflush(stdout);
  std::fflush(stderr);
  dlog::CloseLogFile();
}

}  // namespace vorn
