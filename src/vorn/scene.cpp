#include "vorn/scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "task/select.h"
#include "task/spawn.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/event/cid.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/mods.h"
#include "vorn/values.h"

namespace vorn {

// Process-wide state that tasks may still wait on at exit: made with new and
// never destroyed.
Guarded<std::string>& CurrentScene = *new Guarded<std::string>("loading");
std::atomic<std::int64_t> framesElapsed{0};
logicTicker& LogicTicker = *new logicTicker();
task::Chan<std::int64_t>& sceneCh = *new task::Chan<std::int64_t>();
task::Chan<bool>& transitionCh = *new task::Chan<bool>();
task::Chan<bool>& skipSceneCh = *new task::Chan<bool>();
task::Chan<bool>& debugResetCh = *new task::Chan<bool>();
task::Done& startupLoadCh = *new task::Done();
std::atomic<bool> debugResetInProgress{false};

namespace {

// Written by the scene loop before "loading" ends; never destroyed.
std::string& globalFirstScene = *new std::string;

// Gives the pages that the ended scene freed back to the system. glibc keeps
// freed memory in its arenas for reuse (Init limits how many there are), so
// without this the process keeps the pages of the scene's peak. The trim walks every
// arena and can take half a second, so it runs on a task of its own while the
// next scene starts; a scene change during a trim leaves the work to it.
void releaseFreedMemory() {
#if defined(__GLIBC__)
  static std::atomic<bool> trimming{false};
  if (trimming.exchange(true)) return;
  task::Spawn([] {
    malloc_trim(0);
    trimming.store(false);
  });
#endif
}

// Resets the bus at a scene end. The reset waits for the ended scene's walks,
// and a handler among them may be moving the view, which the paused draw loop
// does not take until the next scene loads. Such moves are taken here and
// dropped: the next scene starts with the view at the origin.
void resetBusAtSceneEnd() {
  auto reset = std::make_shared<task::Done>();
  task::Spawn([reset] {
    event::ResetBus();
    reset->Fire();
  });
  for (;;) {
    task::Select sel;
    sel.OnDone(*reset).Recv<alg::intgeom::Point>(viewportCh, [](auto) {});
    if (sel.Wait() == 0) return;
    dlog::Verb("A view move of the ended scene dropped");
  }
}

std::unordered_map<std::string, Scene>& sceneMap() {
  static auto* m = new std::unordered_map<std::string, Scene>{
      {"loading",
       Scene{false, [](const std::string&, const std::any&) { dlog::Info("Loading Scene Init"); },
             [] {
               if (startupLoadCh.Fired()) {
                 dlog::Info("Load Complete");
                 return false;
               }
               return true;
             },
             []() -> std::pair<std::string, std::shared_ptr<SceneResult>> {
               return {globalFirstScene, nullptr};
             }}}};
  return *m;
}

const Scene& lookup(const std::string& name) {
  auto it = sceneMap().find(name);
  if (it == sceneMap().end()) unknownScene(name);
  return it->second;
}

std::chrono::nanoseconds logicPeriodOf(std::int64_t rate) {
  return std::chrono::nanoseconds(static_cast<std::int64_t>(timing::nanoPerSecond) /
                                  std::max<std::int64_t>(rate, 1));
}

std::atomic<std::int64_t> nextGen{0};
// The logic loop whose frames framesElapsed counts.
std::mutex frameMu;
std::int64_t frameOwner = 0;

}  // namespace

[[noreturn]] void unknownScene(const std::string& name) {
  dlog::Error("Unknown scene", name);
  std::fflush(stdout);
  std::fputs("Unknown scene\n", stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

Result<void> AddScene(const std::string& name, SceneStart start, SceneUpdate loop, SceneEnd end) {
  std::printf("[vorn]-------- Adding %s\n", name.c_str());
  std::fflush(stdout);
  auto [it, added] =
      sceneMap().try_emplace(name, Scene{false, std::move(start), std::move(loop), std::move(end)});
  if (!added) return Fail("The scene " + name + " is already defined.");
  return {};
}

transitionFunction TransitionFade(float rate, std::int64_t frames) {
  return [rate, frames](render::Image& buf, std::int64_t i) {
    if (i > frames) return false;
    const float by = -(rate * static_cast<float>(i));
    // No shift leaves every pixel as it is.
    if (by == 0) return true;
    const render::Image darker = render::Brighten(by)(buf);
    // Replace every pixel: the darkened copy has the buffer's bounds.
    const render::Rect b = buf.Bounds();
    const render::Rect d = darker.Bounds();
    const std::int64_t w = std::min(b.Dx(), d.Dx());
    for (std::int64_t y = 0; y < std::min(b.Dy(), d.Dy()); ++y) {
      std::memcpy(buf.Pix() + y * buf.Stride(), darker.Pix() + y * darker.Stride(),
                  static_cast<std::size_t>(w * 4));
    }
    return true;
  };
}

void logicTicker::SetTick(std::chrono::nanoseconds d) {
  std::shared_ptr<timing::DynamicTicker> t;
  {
    std::lock_guard lock(mu_);
    pending_ = d;
    t = current_;
  }
  if (!t) return;
  t->SetTick(d);
  std::lock_guard lock(mu_);
  // Still current after the hand-off: the running ticker took it. Otherwise
  // the ticker may have stopped first, and the next one starts with it.
  if (current_ == t) pending_.reset();
}

std::shared_ptr<timing::DynamicTicker> logicTicker::start(std::chrono::nanoseconds def) {
  auto t = timing::NewDynamicTicker();
  std::chrono::nanoseconds period = def;
  {
    std::lock_guard lock(mu_);
    if (pending_) period = *pending_;
    pending_.reset();
    current_ = t;
  }
  t->SetTick(period);
  return t;
}

void logicTicker::detach(const std::shared_ptr<timing::DynamicTicker>& t) {
  std::lock_guard lock(mu_);
  if (current_ == t) current_.reset();
}

std::shared_ptr<task::Done> logicLoop(std::int64_t& frameGen) {
  auto done = std::make_shared<task::Done>();
  const std::int64_t gen = ++nextGen;
  frameGen = gen;
  {
    std::lock_guard lock(frameMu);
    frameOwner = gen;
    framesElapsed.store(0);
  }
  // Made here, not on the new task: a loop that was told to stop before its
  // task ran can then never take the ticker of a later one.
  auto ticker = LogicTicker.start(logicPeriodOf(FrameRate));
  // The bus stays the same for the whole scene: it is replaced only at scene
  // end, after this loop has been told to stop.
  task::Spawn([done, gen, ticker, bus = eb.load()] {
    for (std::int64_t frames = 0;;) {
      bool ticked = false;
      task::Select tick;
      tick.Recv<timing::Clock::time_point>(ticker->C, [&](auto v) { ticked = v.has_value(); })
          .OnDone(*done);
      tick.Wait();
      if (!ticked) break;
      auto ran = bus->TriggerBack("EnterFrame", frames);
      task::Select trig;
      if (trig.Recv(*ran).OnDone(*done).Wait() == 1) break;
      ++frames;
      {
        // A loop that has been replaced no longer counts the frames.
        std::lock_guard lock(frameMu);
        if (frameOwner != gen) break;
        framesElapsed.store(frames);
      }
      task::Select frame;
      if (frame.Send(sceneCh, gen).OnDone(*done).Wait() == 1) break;
    }
    LogicTicker.detach(ticker);
    ticker->Stop();
  });
  return done;
}

void sceneTransition(const SceneResult& result) {
  if (!result.Transition) return;
  auto buf = winBuffer.load();
  platform::window::Screen* screen = screenControl.load();
  if (!buf || !screen) return;
  auto tex = screen->NewTexture({buf->Bounds().Dx(), buf->Bounds().Dy()});
  if (!tex) {
    dlog::Error("Transition skipped:", tex.error().Text());
    return;
  }
  const auto pause = logicPeriodOf(FrameRate);
  for (std::int64_t i = 0;; ++i) {
    const bool more = result.Transition(*buf, i);
    drawLoopPublish(**tex);
    std::this_thread::sleep_for(pause);
    if (!more) break;
  }
}

void sceneLoop(const std::string& firstScene) {
  std::string prevScene;
  auto result = std::make_shared<SceneResult>();

  auto it = sceneMap().find(firstScene);
  if (it == sceneMap().end()) unknownScene(firstScene);
  it->second.active = true;
  globalFirstScene = firstScene;
  CurrentScene.Store("loading");

  dlog::Info("First Scene Start");
  drawCh.Send(true);  // start
  drawCh.Send(true);  // pause
  dlog::Verb("Draw Channel Activated");

  for (;;) {
    updateScreen(0, 0);
    const std::string name = CurrentScene.Load();
    dlog::Info("Scene Start", name);

    task::Spawn([name, prevScene, input = result->NextSceneInput] {
      dlog::Info("Scene starts on a task of its own:", name);
      lookup(name).start(prevScene, input);
      transitionCh.Send(true);
    });
    sceneTransition(*result);

    dlog::Info("Starting load animation");
    drawCh.Send(true);
    dlog::Info("Getting Transition Signal");
    transitionCh.Recv();
    dlog::Info("Resume Drawing");
    drawCh.Send(true);

    dlog::Info("Looping Scene");
    std::int64_t gen = 0;
    auto done = logicLoop(gen);
    const Scene& scene = lookup(name);
    for (bool running = true; running;) {
      task::Select sel;
      sel.Recv<std::int64_t>(sceneCh,
                             [&](std::optional<std::int64_t> g) {
                               if (g == gen) running = scene.loop();
                             })
          .Recv<bool>(skipSceneCh, [&](std::optional<bool>) { running = false; });
      sel.Wait();
    }

    dlog::Info("Scene End", name);
    done->Fire();
    prevScene = name;
    drawCh.Send(true);  // pause
    timing::ClearDelayCh.Broadcast();

    dlog::Verb("Resetting Engine");
    resetBusAtSceneEnd();
    dlog::Verb("Event Bus Reset");
    collision::DefTree()->Clear();
    mouse::DefTree()->Clear();
    event::ResetEntities();
    render::ResetDrawStack();
    render::PreDraw();
    dlog::Verb("Engine Reset");

    auto [next, res] = scene.end();
    CurrentScene.Store(next);
    result = res ? std::move(res) : std::make_shared<SceneResult>();
    eb.store(event::CurrentBus());
    releaseFreedMemory();

    if (!debugResetInProgress.exchange(true)) {
      task::Spawn([] {
        debugResetCh.Send(true);
        debugResetInProgress.store(false);
      });
    }
  }
}

}  // namespace vorn
