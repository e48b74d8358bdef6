// Scenes: the registry, the scene loop and the logic loop.
//
// A game is a set of named scenes, each with a start function (run on a task
// of its own while the previous scene's transition plays), a loop function
// called once per logic frame until it returns false, and an end function
// that names the next scene:
//
//   vorn::AddScene("menu",
//       [](const std::string& prev, const std::any& input) { ...build... },
//       [] { return !done; },
//       []() -> std::pair<std::string, std::shared_ptr<vorn::SceneResult>> {
//         return {"level", std::make_shared<vorn::SceneResult>(
//                              vorn::SceneResult{levelNo, vorn::TransitionFade(0.05f, 100)})};
//       });
//
// The scene loop (started by Init) first runs the built-in "loading" scene
// until the asset loader reports, then cycles: view reset, start task and
// transition, loading animation until the start function returns, logic
// loop, loop function per frame, and at scene end: logic loop stopped, draw
// loop paused, delayed calls cleared, bus, collision trees, entities and
// draw stack reset, and only then the end function. A scene name that is not
// registered logs "Unknown scene" and ends the process.
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "task/chan.h"
#include "task/signal.h"
#include "vorn/render/image.h"
#include "vorn/timing/timing.h"
#include "vorn/vornerr/error.h"
#include "vorn/window.h"

namespace vorn {

struct SceneResult;

// (previous scene's name, input from the previous end function; empty when none).
using SceneStart = std::function<void(const std::string& prevScene, const std::any& input)>;
// True keeps the scene running.
using SceneUpdate = std::function<bool()>;
// The next scene's name and its input and transition (null: neither).
using SceneEnd = std::function<std::pair<std::string, std::shared_ptr<SceneResult>>()>;
// Draws one transition frame into the drawing buffer; true when another follows.
using transitionFunction = std::function<bool(render::Image& buf, std::int64_t frame)>;

struct Scene {
  bool active = false;
  SceneStart start;
  SceneUpdate loop;
  SceneEnd end;
};

struct SceneResult {
  std::any NextSceneInput;
  transitionFunction Transition;  // empty: no transition
};

// Registers a scene; prints "[vorn]-------- Adding <name>". A name already
// registered gives "The scene <name> is already defined." and changes
// nothing. Call before Init: the registry is only read afterwards.
Result<void> AddScene(const std::string& name, SceneStart start, SceneUpdate loop, SceneEnd end);

// A transition that darkens the last picture step by step: frame i (0 to
// frames) brightens the buffer by -rate × i percent over itself; frame
// frames + 1 ends it. Rate 0.05 and 100 frames publish 102 frames.
transitionFunction TransitionFade(float rate, std::int64_t frames);

// The logic loop's ticker as game code sees it: a period set while a scene
// runs changes that scene's ticker at once; one set between scenes (no
// ticker runs) is kept and starts the next scene's ticker instead of the
// configured rate. Each later scene starts at the configured rate again.
class logicTicker {
 public:
  void SetTick(std::chrono::nanoseconds d);

  // Logic loop side: a new ticker that becomes the current one, its first
  // period set (a kept request, else def).
  std::shared_ptr<timing::DynamicTicker> start(std::chrono::nanoseconds def);
  // Logic loop side: t stops being the current ticker (then stop it).
  void detach(const std::shared_ptr<timing::DynamicTicker>& t);

 private:
  std::mutex mu_;
  std::shared_ptr<timing::DynamicTicker> current_;
  std::optional<std::chrono::nanoseconds> pending_;
};

// The running scene's name ("loading" first).
extern Guarded<std::string>& CurrentScene;
// Logic frames of the current scene.
extern std::atomic<std::int64_t> framesElapsed;
extern logicTicker& LogicTicker;

// Hand-offs of the scene loop. sceneCh carries the frame signal of a logic
// loop (its generation number, so a late signal of an ended loop is told
// apart); transitionCh: the start function has returned; skipSceneCh: the
// console asks to end the scene; debugResetCh: the console should lock the
// view again.
extern task::Chan<std::int64_t>& sceneCh;
extern task::Chan<bool>& transitionCh;
extern task::Chan<bool>& skipSceneCh;
extern task::Chan<bool>& debugResetCh;
// The start-up load signal: a latch the asset loader fires once loading is
// done. Firing never waits, so the loader ends even when nobody looks (the
// "loading" scene was skipped).
extern task::Done& startupLoadCh;
extern std::atomic<bool> debugResetInProgress;

// Runs the scenes for the rest of the process, starting with "loading" and
// then firstScene. Started by Init on a task of its own.
[[noreturn]] void sceneLoop(const std::string& firstScene);

// Starts a logic loop on a task of its own and returns its done signal,
// which stops it. frameGen receives the generation its frame signals carry.
std::shared_ptr<task::Done> logicLoop(std::int64_t& frameGen);

// Plays the result's transition on the drawing buffer (draw loop paused).
void sceneTransition(const SceneResult& result);

// Logs the error line "Unknown scene" with the name and ends the process.
[[noreturn]] void unknownScene(const std::string& name);

}  // namespace vorn
