/*
 * These are console commands for level play, registered by name in vorn::commands through
 * addLevelCommands. Each command takes the whole word list and reads only the words it needs. Too
 * few words make a command return silently, while bad values are logged as warnings. resize checks
 * its two size words with sizeError before changing the window. exportLevelWeights turns the level
 * weight grid into an RGBA image with levelWeightsImage, lists each weight below the maximum on
 * stdout and writes the image as a PNG through stb.
 */
#include "trelo/scenes/commands.h"

#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "trelo/scenes/countdown.h"
#include "trelo/scenes/level.h"
#include "trelo/scenes/scenes.h"
#include "vorn/console.h"
#include "vorn/dlog/dlog.h"
#include "vorn/scene.h"
#include "vorn/window.h"

namespace trelo::scenes {

namespace {

using Words = std::vector<std::string>;

// The tick is 33333333 nanoseconds, about 33.3 ms.
constexpr std::chrono::nanoseconds halfSpeedTick{33333333};

// The text of a size word's parse failure, or empty when it is a whole
// number from 1 to maxWindowSide.
std::string sizeError(const std::string& word, std::int64_t& out) {
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, out);
  // Both an empty word and a word with trailing characters fail: "12px" parses 12, but ptr stops
  // before "px".
  if (word.empty() || ec != std::errc{} || ptr != end) {
    return "invalid integer \"" + word + "\"";
  }
  // A parsed "0" gives "size 0 outside 1..N", where N is maxWindowSide.
  if (out < 1 || out > maxWindowSide) {
    return "size " + word + " outside 1.." + std::to_string(maxWindowSide);
  }
  return {};
}

struct fileCloser {
  // The deleter closes the file on every return path of exportLevelWeights.
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using filePtr = std::unique_ptr<std::FILE, fileCloser>;

void writeToFile(void* context, void* data, int size) {
  auto* f = static_cast<std::FILE*>(context);
  (void)std::fwrite(data, 1, static_cast<std::size_t>(size), f);
}

}  // namespace

void halfSpeed(const Words&) {
  vorn::LogicTicker.SetTick(halfSpeedTick);
}

void completeLevel(const Words&) {
  switch (markLevelComplete()) {
    case CompleteResult::Completed:
      vorn::dlog::Info("Level completed!");
      break;
    case CompleteResult::NoPlayer:
      vorn::dlog::Warn("No player to complete the level of");
      break;
    case CompleteResult::PlayerDying:
      vorn::dlog::Warn("A dead player completes no level");
      break;
  }
}

void menuWin(const Words&) {
  vorn::dlog::Info("Skipping from Menu to the win screen");
  menuNextScene.Store("gameComplete");
}

void die(const Words&) {
  if (!killPlayer()) vorn::dlog::Warn("No player to kill");
}

void resize(const Words& words) {
  if (words.size() < 3) return;
  std::int64_t w = 0;
  std::int64_t h = 0;
  // Both words are checked before the warning, so it can report two bad sizes at once.
  const std::string we = sizeError(words[1], w);
  const std::string he = sizeError(words[2], h);
  if (!we.empty() || !he.empty()) {
    vorn::dlog::Warn("Failed to resize", we, he);
    return;
  }
  vorn::ChangeWindow(w, h);
}

void letthemcome(const Words&) {
  levelTime = 1;
}

std::optional<vorn::render::Image> levelWeightsImage(const Weights& weights, std::FILE* listing) {
  // An empty grid, or one whose first column is empty, gives no image.
  if (weights.empty() || weights[0].empty()) return std::nullopt;
  const std::size_t h = weights[0].size();
  for (const auto& column : weights) {
    // Ragged columns also give no image, because the image height is taken from column 0.
    if (column.size() != h) return std::nullopt;
  }
  vorn::render::Image img(static_cast<std::int64_t>(weights.size()), static_cast<std::int64_t>(h));
  std::int64_t most = 0;
  for (const auto& column : weights) {
    // Weights are scanned first for the largest value, because cells equal to it are painted red.
    for (const auto w : column) most = std::max(most, w);
  }
  for (std::size_t x = 0; x < weights.size(); ++x) {
    for (std::size_t y = 0; y < h; ++y) {
      const std::int64_t w = weights[x][y];
      std::array<std::uint8_t, 4> c{255, 0, 0, 255};
      if (w != most) {
        if (listing != nullptr)
          std::fprintf(listing, "Level Weight %lld\n", static_cast<long long>(w));
        // Weights above 255255255 are painted white.
        if (w > 255255255) {
          c = {255, 255, 255, 255};
        } else {
          const auto low8 = [](std::int64_t v) { return static_cast<std::uint8_t>(v & 0xff); };
          // Each channel is the low 8 bits of a quotient: for w = 1002003 this gives {1, 1002 &
          // 255 = 234, 1002003 & 255 = 19}.
          c = {low8(w / 1000000), low8(w / 1000), low8(w), 255};
        }
      }
      img.SetRGBA(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), c);
    }
  }
  return img;
}

void exportLevelWeights(const Words& words) {
  if (words.size() < 2) return;
  filePtr f(std::fopen(words[1].c_str(), "wb"));
  if (!f) {
    vorn::dlog::Warn("Cannot create", words[1], std::strerror(errno));
    return;
  }
  // The weights are loaded once, so the checks and the image both see the same snapshot.
  const auto weights = levelWeights.load();
  if (!weights || weights->empty() || (*weights)[0].empty()) {
    vorn::dlog::Warn("Cannot run exportLevelWeights without levelWeights defined");
    return;
  }
  const auto img = levelWeightsImage(*weights, stdout);
  if (!img) {
    vorn::dlog::Warn("Cannot run exportLevelWeights: levelWeights columns differ in length");
    return;
  }
  const auto& b = img->Bounds();
  const int ok = stbi_write_png_to_func(writeToFile, f.get(), static_cast<int>(b.Dx()),
                                        static_cast<int>(b.Dy()), 4, img->Pix(),
                                        static_cast<int>(img->Stride()));
  // A failure from the PNG writer, the flush or the stream's error flag is reported with the same
  // warning.
  if (ok == 0 || std::fflush(f.get()) != 0 || std::ferror(f.get()) != 0) {
    vorn::dlog::Warn("Failed to write the level weights to", words[1]);
  }
}

// Each command is registered under its name as the key.
void addLevelCommands() {
  auto& c = vorn::commands;
  c["halfSpeed"] = halfSpeed;
  c["completeLevel"] = completeLevel;
  c["menuWin"] = menuWin;
  c["die"] = die;
  c["resize"] = resize;
  c["letthemcome"] = letthemcome;
  c["exportLevelWeights"] = exportLevelWeights;
}

}  // namespace trelo::scenes
