// soundgen: renders every effect of an effect library and the named songs to
// 16-bit PCM WAVE files.
//
//   soundgen --library fx.bfxrlibrary --out DIR [--song in.ceol=out.wav ...]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "audio.h"
#include "effect.h"
#include "song.h"
#include "task/signal.h"
#include "task/spawn.h"

namespace {

// One file to render: where it goes and how to make its sound.
struct Job {
  // Full output path, made of the output folder, a slash and the file name; nothing here creates
  // the folder.
  std::string path;
  // Makes the sound only when called, so every input is parsed before any rendering starts; each
  // closure holds its own effect or song.
  std::function<soundgen::Audio()> render;
};

// Reads and parses the library and every song before any job exists, so one bad input stops the
// run before a single file is written. Effect jobs come first in library order, then song jobs in
// argument order.
vorn::Result<std::vector<Job>> Plan(const std::string& library, const std::string& outDir,
                                    const std::vector<std::string>& songs) {
  auto text = soundgen::ReadFile(library);
  if (!text) return std::unexpected(text.error());
  auto effects = soundgen::ParseLibrary(*text);
  if (!effects) return vorn::Fail(library + ": " + effects.error().Text());
  std::vector<Job> jobs;
  // Each effect is moved into its closure; the parsed vector is not read again afterwards.
  for (soundgen::Effect& fx : *effects)
    jobs.push_back({outDir + "/" + fx.name + ".wav",
                    [fx = std::move(fx)] { return soundgen::RenderEffect(fx); }});
  for (const std::string& pair : songs) {
    // Splits at the first '=', so "a=b=c" reads "a" and writes "b=c".
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) return vorn::Fail("--song wants in.ceol=out.wav, got " + pair);
    const std::string in = pair.substr(0, eq);
    const std::string out = pair.substr(eq + 1);
    // The name is appended to the output folder, so an empty name or one with a slash is refused.
    if (out.empty() || out.find('/') != std::string::npos)
      return vorn::Fail("song output must be a plain file name, got " + out);
    auto songText = soundgen::ReadFile(in);
    if (!songText) return std::unexpected(songText.error());
    auto song = soundgen::ParseSong(*songText);
    if (!song) return vorn::Fail(in + ": " + song.error().Text());
    jobs.push_back(
        {outDir + "/" + out, [song = std::move(*song)] { return soundgen::RenderSong(song); }});
  }
  return jobs;
}

// Renders and writes every file, several at once; the first failure wins.
vorn::Result<void> Run(const std::vector<Job>& jobs) {
  // One slot per job, written only by that job's task and read only after Wait; failures are
  // therefore reported in job order, not in the order they happened.
  std::vector<vorn::Result<void>> results(jobs.size());
  task::WaitGroup wg;
  wg.Add(static_cast<int>(jobs.size()));
  for (size_t i = 0; i < jobs.size(); ++i) {
    // Captures jobs, results and wg by reference; they stay alive because Run blocks on Wait
    // before returning.
    task::Spawn([&jobs, &results, &wg, i] {
      results[i] = soundgen::WriteFile(jobs[i].path, soundgen::EncodeWav(jobs[i].render()));
      wg.Done();
    });
  }
  wg.Wait();
  for (auto& r : results)
    if (!r) return r;
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Renders the game's sound effects and songs to WAVE files"};
  std::string library, outDir;
  std::vector<std::string> songs;
  app.add_option("--library", library, "effect library file")->required();
  app.add_option("--out", outDir, "output folder (must exist)")->required();
  app.add_option("--song", songs, "a song to render, as in.ceol=out.wav");
  CLI11_PARSE(app, argc, argv);
  auto jobs = Plan(library, outDir, songs);
  // A planning error skips Run and is reported the same way as a render failure.
  auto done = jobs ? Run(*jobs) : vorn::Result<void>(std::unexpected(jobs.error()));
  if (!done) {
    std::fprintf(stderr, "soundgen: %s\n", done.error().Text().c_str());
    return 1;
  }
  return 0;
}
