// bench-deps: trelo_core trelo_packaged vorn vorn_render vorn_audio vorn_fileutil platform_window
// task
//
// The game's start on the headless shell with the batch load of every asset:
// from the entry to the first menu frame, and the asset work inside it split
// into inflating (the archive), image decoding (the batch load of the image
// folder) and sound decoding (that of the audio folder); then one frame of the
// menu as the draw loop draws it.
//
// The engine starts once per process and keeps what it decoded, so each
// measurement runs in a child process of its own (a fixed number of them), forked from this
// single-threaded one. The program runs in a working folder it prepares
// itself (vorn.config with batchLoad, buildinfo.json), by starting itself
// anew there.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/window/headless.h"
#include "task/spawn.h"
#include "trelo/core/core.h"
#include "trelo/packaged/catalogue.h"
#include "trelo/packaged/packaged.h"
#include "vorn/audio/audio.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/init.h"
#include "vorn/render/image.h"
#include "vorn/render/loader.h"
#include "vorn/scene.h"
#include "vorn/window.h"

namespace {

namespace fs = std::filesystem;
namespace pw = platform::window;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Runs fn in a child process and returns the seconds it reports (negative
// when the child failed).
double inChild(const std::function<double()>& fn) {
  int p[2];
  if (::pipe(p) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(p[0]);
    const double s = fn();
    if (::write(p[1], &s, sizeof s) != sizeof s) ::_exit(2);
    ::_exit(0);
  }
  ::close(p[1]);
  double s = -1;
  if (::read(p[0], &s, sizeof s) != sizeof s) s = -1;
  ::close(p[0]);
  ::waitpid(pid, nullptr, 0);
  return s;
}

void report(benchmark::State& state, double seconds) {
  if (seconds < 0) {
    state.SkipWithError("the child process failed");
    return;
  }
  state.SetIterationTime(seconds);
}

void plugArchive() {
  vorn::fileutil::BindataFn = [](const std::string& p) { return trelo::packaged::Asset(p); };
  vorn::fileutil::BindataDir = [](const std::string& p) { return trelo::packaged::AssetDir(p); };
}

// Inflating every entry of one folder of the archive.
void inflateFolder(benchmark::State& state, std::string_view prefix) {
  std::int64_t bytes = 0, files = 0;
  for (auto _ : state) {
    files = 0;
    for (const auto& e : trelo::packaged::EmbeddedCatalogue().entries) {
      if (!e.path.starts_with(prefix)) continue;
      auto got = trelo::packaged::Asset(e.path);
      if (!got) std::abort();
      bytes += static_cast<std::int64_t>(got->size());
      ++files;
      benchmark::DoNotOptimize(got->data());
    }
  }
  state.SetBytesProcessed(bytes);
  state.counters["files"] = static_cast<double>(files);
}

void BM_InflateImages(benchmark::State& state) {
  inflateFolder(state, "assets/images/");
}
BENCHMARK(BM_InflateImages)->Unit(benchmark::kMillisecond);

void BM_InflateSounds(benchmark::State& state) {
  inflateFolder(state, "assets/audio/");
}
BENCHMARK(BM_InflateSounds)->Unit(benchmark::kMillisecond);

// The batch load of the image folder from the archive, cold: inflating,
// decoding and cutting the sheets.
void BM_BatchLoadImages(benchmark::State& state) {
  for (auto _ : state) {
    report(state, inChild([] {
             plugArchive();
             const auto t0 = Clock::now();
             if (!vorn::render::BatchLoad(vorn::render::ImageDir())) return -1.0;
             return std::chrono::duration<double>(Clock::now() - t0).count();
           }));
  }
}
BENCHMARK(BM_BatchLoadImages)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The batch load of the audio folder from the archive, cold: inflating and
// decoding (WAV and MP3).
void BM_BatchLoadSounds(benchmark::State& state) {
  for (auto _ : state) {
    report(state, inChild([] {
             plugArchive();
             const auto t0 = Clock::now();
             // The folder also holds the sound designer's project file, which
             // the load reports and skips.
             (void)vorn::audio::BatchLoad((fs::current_path() / "assets/audio").string());
             return std::chrono::duration<double>(Clock::now() - t0).count();
           }));
  }
}
BENCHMARK(BM_BatchLoadSounds)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The start button's green shows: the menu has been drawn.
bool menuShown(const pw::Frame& f) {
  using Px = std::array<std::uint8_t, 4>;
  return f.Bounds == pw::Size{640, 480} && f.At(300, 305) == Px{0, 190, 70, 255};
}

// Runs the real game's start on the headless shell; once the menu shows,
// then(window) runs and the window is closed. Returns what then returned.
double runGame(const std::function<double(pw::headless::HeadlessWindow&)>& then) {
  auto screen = pw::headless::NewScreen();
  vorn::shellMain = [screen](const pw::Entry& entry) { pw::headless::Main(*screen, entry); };
  double result = -1;
  task::Spawn([screen, &then, &result] {
    auto win = screen->WaitWindow(Clock::now() + 60s);
    if (!win) std::_Exit(3);
    for (;;) {
      auto f = win->LastFrame();
      if (f && menuShown(*f)) break;
      std::this_thread::sleep_for(100us);
    }
    result = then(*win);
    win->Send(pw::LifecycleEvent{pw::Stage::Alive, pw::Stage::Dead});
  });
  char name[] = "trelo";
  char* argv[] = {name, nullptr};
  if (trelo::core::Main(1, argv) != 0) return -1;
  return result;
}

void BM_StartToFirstMenuFrame(benchmark::State& state) {
  for (auto _ : state) {
    report(state, inChild([] {
             const auto t0 = Clock::now();
             return runGame([t0](pw::headless::HeadlessWindow&) {
               return std::chrono::duration<double>(Clock::now() - t0).count();
             });
           }));
  }
}
BENCHMARK(BM_StartToFirstMenuFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// One frame of the draw loop on the menu (clear, take in additions, draw the
// six levels, publish), the draw loop itself paused meanwhile. With
// shellPublish false the publish step only uploads the buffer into a
// texture, as every shell's publish begins; the headless shell's own
// scaling into its window picture, a test double, is left out.
double menuFrames(bool shellPublish) {
  constexpr int frames = 2000;
  return runGame([shellPublish](pw::headless::HeadlessWindow&) {
    vorn::drawCh.Send(true);  // pause
    if (!shellPublish) {
      vorn::drawLoopPublish = [](pw::Texture& t) {
        auto buf = vorn::winBuffer.load();
        const auto b = buf->Bounds();
        t.Upload({buf->Pix(), buf->Stride(), {b.Dx(), b.Dy()}});
      };
    }
    auto tex = vorn::screenControl.load()->NewTexture({640, 480});
    auto buf = vorn::winBuffer.load();
    if (!tex || !buf) return -1.0;
    const auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) vorn::drawFrame(*buf, **tex);
    return std::chrono::duration<double>(Clock::now() - t0).count() / frames;
  });
}

void BM_MenuFrame(benchmark::State& state) {
  for (auto _ : state) report(state, inChild([] { return menuFrames(false); }));
}
BENCHMARK(BM_MenuFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MenuFrameHeadlessPublish(benchmark::State& state) {
  for (auto _ : state) report(state, inChild([] { return menuFrames(true); }));
}
BENCHMARK(BM_MenuFrameHeadlessPublish)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Start again inside a working folder of the game's own.
  if (std::getenv("TRELO_BENCH_FOLDER") == nullptr) {
    std::string dir = (fs::temp_directory_path() / "trelo_bench_XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) return 1;
    std::ofstream(fs::path(dir) / "buildinfo.json")
        << R"({"next-version": "", "last-version": "0.1.0", "hash": "bench"})";
    std::ofstream(fs::path(dir) / "vorn.config")
        << R"({"batchLoad": true, "font": {"file": "luxisr.ttf"}})";
    ::setenv("TRELO_BENCH_FOLDER", dir.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    if (::chdir(dir.c_str()) != 0) return 1;
    ::execv(self.c_str(), argv);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(std::getenv("TRELO_BENCH_FOLDER"));
  return 0;
}
