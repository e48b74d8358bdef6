// The results screen "gameComplete", which closes a campaign.
//
//   scenes::addGameCompleteScreen();   // once, with the other scenes
//
// Entering it ends the campaign (firstZone set, zonesCleared 0). It shows
// five coloured tabs of the statistics counted since the program started,
// each page ending with the same closing lines, and a "Main Menu" button
// that leads back to "menu". A tab's release raises its page above the
// others by giving it the next gameCompleteLayer.
//
// The start, loop and end functions are exposed so that a scene list or a
// test can run them directly; everything the start function makes belongs to
// the scene and goes with it.
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vorn/render/image.h"
#include "vorn/render/renderable.h"
#include "vorn/scene.h"

namespace trelo::scenes {

// One tab: its caption, colour and the function building its page content.
struct tabDisplay {
  std::string name;
  vorn::render::Color c;
  std::function<std::vector<std::shared_ptr<vorn::render::Renderable>>()> f;
};

inline constexpr std::size_t tabCount = 5;

// "Overview", "Stealth", "Combat", "Pickups", "Misc".
const std::array<tabDisplay, tabCount>& tabList();
// The statistics each tab lists, indexed like tabList.
const std::array<std::vector<std::string>, tabCount>& tabStats();
// The caption of a statistic: its pretty name when it has one, else itself.
std::string prettyPrintStat(const std::string& name);

// The layer of the page on top: 1 at start and after each visit.
extern std::atomic<std::int64_t> gameCompleteLayer;

// A duration of ns nanoseconds as the results show it: "1h0m5s", "1.5s",
// "2m3s", "250ms", "3µs", "17ns", "0s" (negative values get a "-").
std::string FormatDuration(std::int64_t ns);

// A function building tab index's page content: one line per statistic of
// tabStats()[index] in the "black" font at (xOff + 400, yOff + 90 + 20k),
// reading "<caption> : <value>" (timed statistics as durations), then the
// closing lines. The statistics are read when the function is called.
std::function<std::vector<std::shared_ptr<vorn::render::Renderable>>()> getStatText(
    std::size_t index, double xOff, double yOff);

// The scene's functions.
void gameCompleteStart(const std::string& prevScene, const std::any& input);
bool gameCompleteLoop();
std::pair<std::string, std::shared_ptr<vorn::SceneResult>> gameCompleteEnd();

// Registers "gameComplete" (a name already taken is left as it is).
void addGameCompleteScreen();

}  // namespace trelo::scenes
