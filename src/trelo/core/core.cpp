#include "trelo/core/core.h"

#include <gperftools/profiler.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "trelo/class/release.h"
#include "trelo/packaged/packaged.h"
#include "trelo/scenes/scenes.h"
#include "vorn/config.h"
#include "vorn/console.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/init.h"
#include "vorn/render/animation.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/fps.h"
#include "vorn/window.h"

namespace trelo::core {

namespace {

namespace render = vorn::render;

// Prints text on standard error after the local date and time, as the
// start-up's fatal failures do (the engine's logger is not set up yet).
int fatal(const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::cerr << stamp << " " << text << std::endl;
  return 1;
}

// The command line with the option's one-dash spelling ("-cpuprofile FILE",
// "-cpuprofile=FILE") given its second dash: the parser reads a word with one
// dash as a row of one-letter flags.
std::vector<std::string> withLongOptions(int argc, char** argv) {
  std::vector<std::string> words(argv, argv + argc);
  bool isValue = false;  // the word is the value of the option before it
  for (std::size_t i = 1; i < words.size() && words[i] != "--"; ++i) {
    auto& w = words[i];
    if (!isValue && (w == "-cpuprofile" || w.starts_with("-cpuprofile="))) w.insert(0, "-");
    isValue = w == "--cpuprofile";
  }
  return words;
}

}  // namespace

int Main(int argc, char** argv) {
  class_::Init();

  std::string cpuprofile;
  CLI::App app{"trelo"};
  app.add_option("--cpuprofile", cpuprofile, "write cpu profile to file");
  const auto words = withLongOptions(argc, argv);
  std::vector<const char*> args;
  for (const auto& w : words) args.push_back(w.c_str());
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  const bool profiling = !cpuprofile.empty();
  if (profiling) {
    std::FILE* f = std::fopen(cpuprofile.c_str(), "wb");
    if (f == nullptr) return fatal("open " + cpuprofile + ": " + std::strerror(errno));
    std::fclose(f);
    if (ProfilerStart(cpuprofile.c_str()) == 0) {
      return fatal("could not start CPU profiling into " + cpuprofile);
    }
  }

  // Stopping an idle profiler does nothing, so the command is always there.
  vorn::commands["stopProf"] = [](const std::vector<std::string>&) { ProfilerStop(); };

  if (auto r = vorn::LoadConf("vorn.config"); !r) return fatal(r.error().Text());

  vorn::fileutil::BindataFn = [](const std::string& path) { return packaged::Asset(path); };
  vorn::fileutil::BindataDir = [](const std::string& path) { return packaged::AssetDir(path); };

  vorn::UseAspectRatio = true;
  vorn::aspectRatio = 1.333;

  auto loading = render::LoadSheetAnimation("32x32/loading.png", 32, 32, 0, 32,
                                            {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0});
  if (!loading) return fatal(loading.error().Text());
  (*loading)->SetPos(590, 400);
  vorn::LoadingR = *loading;

  render::SetDrawStack({render::NewCompositeR(), render::NewCompositeR(), render::NewHeap(false),
                        render::NewHeap(true), render::NewDrawFPS(), render::NewLogicFPS()});

  scenes::AddLevelScenes();

  vorn::Init("setup");

  if (profiling) ProfilerStop();
  return 0;
}

}  // namespace trelo::core
