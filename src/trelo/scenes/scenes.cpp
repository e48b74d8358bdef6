/*
 * Defines the process-wide campaign, carried-player and menu state that the header declares, and
 * registers the setup, menu and game-over scenes around the level, command, completion and keybind
 * registrations. "setup" builds the shared text and sound font managers and the level terminals,
 * then goes straight on to "menu". The menu draws the release text, the logo and two buttons. The
 * start button sets startGame indirectly, through the global "StartGame" event; the controls
 * button sets it directly after choosing "keybinds". The menu's loop consumes the flag through
 * untilSet and ends the scene, whose end function then reads menuNextScene. "gameOver" works the
 * same way with toMenu and always returns to "menu".
 */
#include "trelo/scenes/scenes.h"

#include <memory>
#include <utility>

#include "trelo/class/fonts.h"
#include "trelo/class/release.h"
#include "trelo/class/soundfonts.h"
#include "trelo/scenes/commands.h"
#include "trelo/scenes/levelscenes.h"
#include "trelo/scenes/results.h"
#include "trelo/terminal/terminal.h"
#include "trelo/ui/ui.h"
#include "tresk/audio/filter/filter.h"
#include "tresk/font/font.h"
#include "vorn/audio/audio.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/render/font.h"
#include "vorn/render/loader.h"
#include "vorn/render/mods.h"
#include "vorn/render/primitives.h"
#include "vorn/scene.h"
#include "vorn/values.h"

namespace trelo::scenes {

namespace render = vorn::render;
namespace event = vorn::event;
using Next = std::pair<std::string, std::shared_ptr<vorn::SceneResult>>;

// These start values make a new process begin a fresh campaign, as the campaign-state test checks.
std::atomic<std::int64_t> zonesCleared = 0;
std::int64_t zonesToClimate = 2;
std::int64_t totalZones = 2;
std::atomic<bool> firstZone = true;

std::array<std::int64_t, ammoKinds> storedAmmos{};
std::int64_t keycard = 0;
std::int64_t curGrenade = 0;
std::int64_t health = 100;
// Index 0 (ammunition label 19) holds -1, so that kind is unlimited; the other ten kinds each
// start at 100.
const std::array<std::int64_t, ammoKinds> startAmmos{-1,  100, 100, 100, 100, 100,
                                                     100, 100, 100, 100, 100};

// Heap-allocated and never freed, so a truck handler that locks it while the process exits never
// touches a destroyed mutex.
std::mutex& levelChoiceMu = *new std::mutex;
// Atomic because the hub's loop reads it without taking levelChoiceMu while truck handlers write
// it.
std::atomic<std::int64_t> nextSize{0};
std::int64_t levelType = 0;
std::int64_t nextEnemyCount = 0;
std::int64_t bonus = 0;
// Never destroyed, like the menu state below: tasks of a running level may
// read them while the process exits.
std::vector<double>& enemyFreq = *new std::vector<double>;

// Never destroyed: handlers and the console may still use them at exit.
vorn::Guarded<std::string>& menuNextScene = *new vorn::Guarded<std::string>("levelSelect");
std::atomic<bool> startGame{false};
std::atomic<bool> toMenu{false};
bool initFlag = false;

namespace {

// Sets only the colour and the size; every other field keeps FontGenerator's default.
render::FontGenerator fontOf(std::optional<render::Color> c, double size) {
  render::FontGenerator g;
  g.Color = c;
  g.Size = size;
  return g;
}

// Ignores the previous scene and its input; its loop returns false at once, so "setup" ends right
// after this start runs.
void setupStart(const std::string&, const std::any&) {
  auto fonts = render::NewFontManager();
  class_::SetFonts(fonts);
  const std::pair<const char*, render::FontGenerator> textFonts[] = {
      {"menu", fontOf(render::FontColor("white"), 20)},
      {"game", fontOf(render::FontColor("white"), 25)},
      {"select", fontOf(render::FontColor("white"), 10)},
      {"terminalScreen", fontOf(render::Color::RGBA(0, 0, 255, 255), 18)},
      {"green", fontOf(render::Color::RGBA(0, 255, 0, 255), 0)},
      {"black", fontOf(render::FontColor("black"), 0)},
      {"largeBlack", fontOf(render::FontColor("black"), 25)},
  };
  // The result of NewFont is discarded, so a font that fails to be made is not reported here.
  for (const auto& [name, g] : textFonts) (void)fonts->NewFont(name, g);

  auto sounds = vorn::audio::NewSoundFontManager();
  auto game = tresk::font::New();
  // Game sounds play at 0.6 volume, while music plays at 0.1 and loops.
  game->Filter({tresk::audio::filter::Volume(0.6)});
  sounds->NewFont("game", game);
  auto music = tresk::font::New();
  music->Filter({tresk::audio::filter::Volume(0.1), tresk::audio::filter::LoopOn()});
  sounds->NewFont("music", music);
  class_::SetSoundFonts(sounds);

  terminal::InitLevelTerms();
}

// A 128 by 32 rounded button with its caption, as the menus draw them.
std::shared_ptr<ui::TextBox> roundButton(double x, double y, double w, render::Color c,
                                         const std::string& caption) {
  // The width is truncated to an integer for the colour box; the height of 32 matches the text box
  // built below.
  auto box = render::NewColorBox(static_cast<std::int64_t>(w), 32, c);
  box->Modify({render::CutRound(0.05, 0.25)});
  auto b = ui::NewTextBox(0, x, y, w, 32, 10, 10, class_::Fonts()->Get("menu"), box, 0);
  // The caption is set only if the text box actually holds a text object.
  if (b->Text) b->Text->SetString(caption);
  return b;
}

void menuStart(const std::string&, const std::any&) {
  vorn::dlog::Verb("Start Menu");
  // A second click on a button of the last visit may have set the flag
  // again after the scene ended; it must not end this visit at once.
  startGame = false;
  // Reset on every visit, so a "keybinds" choice from an earlier visit does not send the start
  // button there again.
  menuNextScene.Store("levelSelect");
  const auto fonts = class_::Fonts();
  ui::NewText(fonts->Get("def"), class_::Release.String(), 5, 475, 0);

  if (auto logo = render::LoadSprite("raw/trelo_logo.png")) {
    const auto [w, h] = logo->GetDims();
    // Integer division happens before the conversion. For example, with a width of 640 and a logo
    // 200 wide, x = 320 - 100 = 220; the logo's centre sits at one third of the screen height.
    logo->SetPos(static_cast<double>(vorn::ScreenWidth / 2 - w / 2),
                 static_cast<double>(vorn::ScreenHeight / 3 - h / 2));
    ui::StaticDraw(logo, 0);
  }

  vorn::dlog::Verb("Binding menu buttons");
  // Centres the 128-wide buttons; for example, a screen width of 640 gives x = 256.
  const double x = static_cast<double>(vorn::ScreenWidth / 2 - 64);
  auto start = roundButton(x, 300, 128, render::Color::RGBA(0, 190, 70, 255), "Start Game");
  // StartGame only triggers "StartGame"; the flag is set by the global handler bound below.
  start->Bind(StartGame, "MouseReleaseOn");
  auto controls = roundButton(x, 350, 128, render::Color::RGBA(0, 100, 255, 255), "Keybindings");
  controls->Bind(
      [](event::CID, const std::any&) {
        // The destination is stored before the flag is set, so the end function, which runs once
        // the loop sees the flag, reads "keybinds".
        menuNextScene.Store("keybinds");
        startGame = true;
        return event::ResultKeep;
      },
      "MouseReleaseOn");

  // Any trigger of "StartGame", from the button or anywhere else, ends the menu through this
  // handler.
  event::GlobalBind(
      [](event::CID, const std::any&) {
        startGame = true;
        return event::ResultKeep;
      },
      "StartGame");
  vorn::dlog::Verb("Menu scene init end");
}

// Stays until flag is set, then clears it and ends the scene.
bool untilSet(std::atomic<bool>& flag) {
  // The read and the clear happen in one atomic step. A true flag makes the loop return false,
  // which ends the scene and leaves the flag false. A set that lands between two checks cannot be
  // lost.
  return !flag.exchange(false);
}

void gameOverStart(const std::string&, const std::any&) {
  const auto menu = class_::Fonts()->Get("menu");
  ui::Draw(menu->NewStrText("Game Over", 50, 50), 60000);
  auto cont = ui::NewText(menu, "Continue", 300, 300, 0);
  cont->Bind(
      [](event::CID, const std::any&) {
        toMenu = true;
        return event::ResultKeep;
      },
      "MouseReleaseOn");
}

}  // namespace

// ResultKeep keeps this handler bound after it runs.
std::int64_t StartGame(event::CID, const std::any&) {
  event::Trigger("StartGame", std::any{});
  return event::ResultKeep;
}

void AddLevelScenes() {
  addLevelCommands();
  (void)vorn::AddScene(
      "setup", setupStart, [] { return false; },
      [] {
        // No payload is passed on to the next scene.
        return Next{"menu", nullptr};
      });
  addLevelScenes();
  (void)vorn::AddScene(
      "menu", menuStart, [] { return untilSet(startGame); },
      [] {
        // The destination is read when the scene ends, so the latest store made during the visit
        // wins.
        return Next{menuNextScene.Load(), nullptr};
      });
  (void)vorn::AddScene(
      "gameOver", gameOverStart, [] { return untilSet(toMenu); },
      [] {
        return Next{"menu", nullptr};
      });
  addGameCompleteScreen();
  addKeybindScene();
}

}  // namespace trelo::scenes
