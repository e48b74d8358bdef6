// The game's scenes and the campaign state that outlives them.
//
//   trelo::scenes::AddLevelScenes();   // before vorn::Init
//   vorn::Init("setup");
//
// "setup" makes the shared text and sound fonts and the level terminals'
// icon lists (from the batch-loaded icon sheet) and leads to "menu"; the
// menu's start button leads to menuNextScene ("levelSelect" unless changed),
// its controls button to "keybinds", which leads back to "menu". The hub
// and the game level alternate (levelscenes.h) until the campaign ends in
// "gameComplete". "gameOver" is registered but no scene leads to it.
//
// The state below lives for the whole process. The campaign values are
// written only by scene start and end functions, which never overlap; the
// menu flags are written by event handlers and the console as well, so they
// are atomic or guarded.
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "trelo/characters/player/player.h"
#include "trelo/hud/hud.h"
#include "trelo/tools/devices/device.h"
#include "trelo/tools/firearms/firearm.h"
#include "trelo/tools/grenades/grenade.h"
#include "trelo/tools/tool.h"
#include "vorn/event/cid.h"
#include "vorn/render/image.h"
#include "vorn/window.h"

namespace trelo::scenes {

// Campaign progress. The level's end, the death panel and the scenes' starts
// run on different tasks: the two that change during play are atomic.
extern std::atomic<std::int64_t> zonesCleared;  // levels completed in this campaign
extern std::int64_t zonesToClimate;             // levels per climate
extern std::int64_t totalZones;                 // from here on a completed level ends the campaign
extern std::atomic<bool> firstZone;             // the next hub visit starts a campaign

// Carried player state: ammunition counts indexed by ammunition label
// minus 19 (-1: unlimited), the keycard held (0 none, 1 green, 2 blue,
// 3 yellow, 4 purple), the current grenade slot and the health.
inline constexpr std::size_t ammoKinds = 11;
extern std::array<std::int64_t, ammoKinds> storedAmmos;
extern std::int64_t keycard;
extern std::int64_t curGrenade;
extern std::int64_t health;
// The ammunition a new campaign starts with.
extern const std::array<std::int64_t, ammoKinds> startAmmos;
// The carried tools: firearm slots (0 active), grenade slots (0 EMP, 1
// flash, 2 incendiary, 3 smoke), device slots (0 active) and the backpack;
// empty slots at start (a null backpack slot is an empty one).
extern std::array<tools::firearms::Firearm, 2>& Firearms;
extern std::array<tools::grenades::Grenade, 4>& Grenades;
extern std::array<tools::devices::Device, 2>& Devices;
extern std::array<std::shared_ptr<tools::Pickup>, 5>& Pickups;

// Fills a new player with copies of the carried slots, ammunition, keycard,
// current grenade and health. Call right after placing it.
void CopySlotsIn(characters::player::Player& p);
// Writes the player's slots back: clears the infra-red flag, stores copies
// of the player's tools with every carried device switched off, and its
// ammunition, keycard, current grenade and health; after a completed level
// the health carried is at least 1.
void CopySlotsOut(characters::player::Player& p, bool levelCompleted);

// The level chosen at the hub. Trucks hit in the same frame run their
// handlers at once: the choice is written under levelChoiceMu, nextSize
// last, and only while nextSize is still 0, so the first truck wins and all
// five values come from it. The hub's loop reads nextSize alone.
extern std::mutex& levelChoiceMu;
extern std::atomic<std::int64_t> nextSize;  // 0 while no truck has been hit
extern std::int64_t levelType;
extern std::int64_t nextEnemyCount;
extern std::int64_t bonus;              // pickup bonus code granted on completion
extern std::vector<double>& enemyFreq;  // weights of guard, trashcan, roomba, orb

// Menu state. menuNextScene is where the start button leads; the console
// may change it while the menu's handlers run, so it is guarded.
extern vorn::Guarded<std::string>& menuNextScene;
// Set by the menu's buttons and the "StartGame" handler, cleared by the
// menu's loop.
extern std::atomic<bool> startGame;
// Set by the buttons that lead back to the menu, cleared by their scenes'
// loops.
extern std::atomic<bool> toMenu;
// The hub's first-visit flag.
extern bool initFlag;

// The heads-up display's slide signals, made once per process with the HUD
// (wake-all: a wake reaches every waiter started before it, never blocks).
using hud::deviceCh;
using hud::keycardCh;
using hud::nadeCh;
using hud::overrideSlideCh;
using hud::weaponCh;

// Registers the game's console commands (commands.h), then its scenes with
// the engine ("setup", "gameLevel", "levelSelect", "menu", "gameOver",
// "gameComplete", "keybinds"); a name already taken is left as it is.
void AddLevelScenes();

// The menu start button's handler: triggers the global "StartGame".
std::int64_t StartGame(vorn::event::CID id, const std::any& payload);

// Registers the controls screen as "keybinds".
void addKeybindScene();
// The controls screen's start (it draws the screen) and loop (false once
// "Main Menu" was clicked).
void keybindsStart(const std::string& prevScene, const std::any& input);
bool keybindsLoop();

// The controls screen's description line for a key colour: the y of the
// first line of that colour (94 for line 0, 20 more per line), or 274 when
// no line has it.
std::int64_t descriptionAnchorY(vorn::render::Color c);

}  // namespace trelo::scenes
