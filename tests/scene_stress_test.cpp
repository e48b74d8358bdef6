// test-label: concurrency
// test-deps: vorn platform_window vorn_render vorn_timing vorn_event task testing
//
// Twenty scene changes through Init on the headless shell with handlers,
// delayed calls, channels, view requests, transitions, skips and console
// commands active at every scene end.
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "scene_harness.h"
#include "task/select.h"
#include "task/spawn.h"
#include "testing/bus.h"
#include "vorn/console.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/primitives.h"
#include "vorn/scene.h"
#include "vorn/timing/timing.h"
#include "vorn/window.h"

namespace {

using namespace scenetest;
namespace event = vorn::event;
using Next = std::pair<std::string, std::shared_ptr<vorn::SceneResult>>;

// Number of scene ends the run performs; on the last one the summary line is written and the
// window is closed, and the channel-reader count is checked against it.
constexpr std::int64_t kChanges = 20;

// Count of ended scenes, raised in end before the next scene's input is built, so start can
// compare its input with it; it is 0 only for the first scene, which Init starts with no input.
std::atomic<std::int64_t> sceneNo{0};
std::atomic<std::int64_t> ended{0};
std::atomic<int> loopCalls{0};
// Keeps an odd scene's console lines to one batch, because loop keeps being called until the typed
// skip takes effect.
std::atomic<bool> skipTyped{false};
std::atomic<bool> longDelayRan{false};
std::atomic<bool> badFirstPayload{false};
std::atomic<bool> wrongInput{false};
// Raised once by each channel reader task when its Select loop stops; the final check wants at
// least one per ended scene.
std::atomic<std::int64_t> channelEnds{0};
// Points at runStress's local Child, which outlives Init, so loop and end can type console lines
// and close the window.
Child* child = nullptr;

void start(const std::string&, const std::any& input) {
  const auto* n = std::any_cast<std::int64_t>(&input);
  const std::int64_t no = sceneNo.load();
  // The test expects start's input to equal the number end has just stored, since end returns that
  // number as the SceneResult for the next scene.
  if (no > 0 && (!n || *n != no)) wrongInput = true;
  loopCalls = 0;
  skipTyped = false;

  auto thing = std::make_shared<testing_support::PlainEntity>();
  const event::CID id = thing->Init();
  auto firstSeen = std::make_shared<std::atomic<bool>>(false);
  auto frames = std::make_shared<task::Chan<std::int64_t>>();
  event::GlobalBind(
      [firstSeen](event::CID, const std::any& p) {
        const auto f = std::any_cast<std::int64_t>(p);
        // Only the first EnterFrame this handler sees is checked, because exchange returns false
        // just once; a nonzero first payload sets the flag that the summary expects to read 0.
        if (!firstSeen->exchange(true) && f != 0) badFirstPayload = true;
        return event::ResultKeep;
      },
      "EnterFrame");
  // Each frame is forwarded to the reader's channel and also triggers "Poke" on the same entity,
  // whose handler unbinds itself on its first call.
  id.Bind(
      [frames](event::CID self, const std::any& p) {
        frames->TrySend(std::any_cast<std::int64_t>(p));
        self.Trigger("Poke", p);
        return event::ResultKeep;
      },
      "EnterFrame");
  id.Bind([](event::CID, const std::any&) { return event::ResultUnbindSelf; }, "Poke");
  event::Settle();  // bound before the first frame

  // A channel reader that ends with the scene.
  task::Spawn([frames] {
    for (bool on = true; on;) {
      task::Select sel;
      // The loop runs until the Clear case on vorn::timing::ClearDelayCh fires and sets on to
      // false; each frame received just waits again.
      sel.Recv<std::int64_t>(*frames).Clear(vorn::timing::ClearDelayCh, [&] { on = false; });
      sel.Wait();
    }
    ++channelEnds;
  });
  // A one-hour delay that a correct run never reaches; the summary expects longDelayRan=0 after
  // all twenty changes.
  task::Spawn([] { vorn::timing::DoAfter(std::chrono::hours(1), [] { longDelayRan = true; }); });
  task::Spawn([] {
    vorn::timing::DoAfter(std::chrono::milliseconds(1), [] {
      (void)vorn::render::Draw(
          vorn::render::NewColorBox(8, 8, vorn::render::Color::RGBA(255, 0, 0, 255)), 0);
    });
  });
  // A view request that is still in flight when the scene may already be ending.
  task::Spawn([no] { vorn::SetScreen(no, no); });
}

bool loop() {
  const std::int64_t no = sceneNo.load();
  const int calls = ++loopCalls;
  // Odd scenes keep returning true and end through the typed "skip scene": scenes 1, 5, 9 … send
  // "viewport unlock 3" and 3, 7, 11 … send "viewport lock". Even scenes end on the third call,
  // when calls is 3.
  if (no % 2 == 1) {
    // Odd scenes end through the console.
    if (!skipTyped.exchange(true)) {
      child->type(no % 4 == 1 ? "viewport unlock 3" : "viewport lock");
      child->type("print 1");
      child->type("skip scene");
    }
    return true;
  }
  return calls < 3;
}

// The new count picks both the next scene and its input: end 1 gives "pong" with input 1, end 2
// gives "ping" with input 2. Ends 3, 6, 9 … attach a fade transition and all others an empty one.
Next end() {
  const std::int64_t no = ++sceneNo;
  ++ended;
  if (no == kChanges) {
    say("changes=" + std::to_string(ended.load()) + " longDelayRan=" + (longDelayRan ? "1" : "0") +
        " badFirstPayload=" + (badFirstPayload ? "1" : "0") +
        " wrongInput=" + (wrongInput ? "1" : "0"));
    // The closing runs on its own task, so end returns and scene changes go on while the readers
    // are awaited.
    task::Spawn([] {
      // The channel readers of the ended scenes all ended.
      Eventually([] { return channelEnds.load() >= kChanges; });
      say("channelEnds>=20 " + std::string(channelEnds.load() >= kChanges ? "yes" : "no"));
      child->closeWindow();
    });
  }
  auto fade = no % 3 == 0 ? vorn::TransitionFade(0.05f, 2) : vorn::transitionFunction{};
  return {no % 2 == 0 ? "ping" : "pong",
          std::make_shared<vorn::SceneResult>(vorn::SceneResult{no, fade})};
}

void runStress() {
  Child c("stress");
  child = &c;
  vorn::SetupConfig.Screen.Width = 64;
  vorn::SetupConfig.Screen.Height = 48;
  // Both rates at 240 per second make each scene's frames arrive quickly enough for twenty
  // changes.
  vorn::SetupConfig.FrameRate = 240;
  vorn::SetupConfig.DrawFrameRate = 240;
  (void)vorn::AddScene("ping", start, loop, end);
  (void)vorn::AddScene("pong", start, loop, end);
  // Returns only when the window's life ends, so the exit below is not expected to run.
  vorn::Init("ping");
  std::exit(0);
}

TEST(SceneStress, TwentySceneChangesWithWorkInFlight) {
  // The "threadsafe" style starts the child by running the test binary again, since the parent may
  // already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runStress(), ::testing::ExitedWithCode(0), "");
  const std::string t = readTranscript("stress");
  EXPECT_NE(t.find("OBS changes=20 longDelayRan=0 badFirstPayload=0 wrongInput=0\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("OBS channelEnds>=20 yes\n"), std::string::npos) << t;
}

}  // namespace
