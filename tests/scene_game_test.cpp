// test-label: display
// test-deps: vorn platform_window vorn_render vorn_timing vorn_event task testing
//
// A game of two scenes, end to end through Init on the headless shell.
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/device.h"
#include "scene_harness.h"
#include "task/spawn.h"
#include "tresk/audio/audio.h"
#include "vorn/console.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/scene.h"
#include "vorn/timing/timing.h"
#include "vorn/window.h"

namespace {

using namespace scenetest;
namespace event = vorn::event;
using Next = std::pair<std::string, std::shared_ptr<vorn::SceneResult>>;

std::mutex payloadMu;
std::vector<std::int64_t> payloads;
std::atomic<int> aCalls{0};
std::atomic<bool> delayedRan{false};
std::atomic<bool> delayedReturned{false};
std::atomic<std::thread::id> sceneThread{};
std::atomic<int> transitionPublishes{0};
std::atomic<bool> bStarted{false};

std::string anyText(const std::any& a) {
  if (!a.has_value()) return "none";
  if (const auto* s = std::any_cast<std::string>(&a)) return *s;
  return "?";
}

void startA(const std::string& prev, const std::any& input) {
  say("A.start prev=" + prev + " input=" + anyText(input));
  event::GlobalBind(
      [](event::CID, const std::any& p) {
        std::lock_guard lock(payloadMu);
        payloads.push_back(std::any_cast<std::int64_t>(p));
        return event::ResultKeep;
      },
      "EnterFrame");
  event::Settle();
  task::Spawn([] {
    vorn::timing::DoAfter(10s, [] { delayedRan = true; });
    delayedReturned = true;
  });
  Eventually([] { return vorn::timing::ClearDelayCh.Waiting() > 0; });
}

void runTwoScenes() {
  Child child("two_scenes");
  vorn::SetupConfig.Debug.Level = "INFO";
  vorn::SetupConfig.Screen.Width = 160;
  vorn::SetupConfig.Screen.Height = 120;

  // Count what the scene loop's own task publishes: transition frames only.
  auto publish = vorn::drawLoopPublish;
  vorn::drawLoopPublish = [publish](pw::Texture& t) {
    if (std::this_thread::get_id() == sceneThread.load()) ++transitionPublishes;
    publish(t);
  };

  (void)vorn::AddScene(
      "A", startA,
      [] {
        if (++aCalls < 4) return true;
        std::lock_guard lock(payloadMu);
        std::string seen;
        for (std::size_t i = 0; i < payloads.size() && i < 4; ++i) {
          seen += std::to_string(payloads[i]) + ",";
        }
        say("A.loop4 payloads=" + seen + (payloads.size() <= 5 ? " ahead-ok" : " ahead-bad"));
        return false;
      },
      [] {
        sceneThread = std::this_thread::get_id();
        return Next{"B", std::make_shared<vorn::SceneResult>(vorn::SceneResult{
                             std::string("fromA"), vorn::TransitionFade(0.05f, 100)})};
      });
  (void)vorn::AddScene(
      "B",
      [](const std::string& prev, const std::any& input) {
        say("B.start prev=" + prev + " input=" + anyText(input));
        Eventually([] { return delayedReturned.load(); });
        say(std::string("delay returned=") + (delayedReturned ? "1" : "0") +
            " ran=" + (delayedRan ? "1" : "0"));
      },
      [&child] {
        if (!bStarted.exchange(true)) {
          say("fade.published=" + std::to_string(transitionPublishes.load()));
          child.type("print 0");
          child.type("c finish");
        }
        return true;
      },
      [] {
        return Next{"A", nullptr};
      });
  vorn::commands["finish"] = [&child](const std::vector<std::string>& words) {
    say("finish words=" + std::to_string(words.size()) + " " + words[0]);
    child.closeWindow();
  };

  // The loading scene's ticker gets a period no frame reaches, so only the
  // skip typed below can end it; the asset loader reports meanwhile.
  vorn::LogicTicker.SetTick(1h);
  child.type("skip scene");
  vorn::Init("A");
  std::exit(0);
}

TEST(SceneGame, TwoScenesEndToEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runTwoScenes(), ::testing::ExitedWithCode(0), "");
  const std::string t = readTranscript("two_scenes");
  for (const char* want : {
           "[vorn]-------- Adding A\n",
           "OBS A.start prev=loading input=none\n",
           "OBS A.loop4 payloads=0,1,2,3, ahead-ok\n",
           "OBS B.start prev=A input=fromA\n",
           "OBS delay returned=1 ran=0\n",
           "OBS fade.published=102\n",
           "No entity  0\n",
           "OBS finish words=1 finish\n",
           "Startup load signal sent",
           "Loading Scene Init",
       }) {
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n--- transcript:\n" << t;
  }
  // The loading scene was skipped: its loop never saw the load signal.
  EXPECT_EQ(t.find("Load Complete"), std::string::npos);
}

// A game's entry: Init returns once the window is gone, and the code after
// it runs and ends the process normally, handlers registered for exit too.
void runGameEntry() {
  Child child("game_entry");
  static Child* c = &child;
  std::atexit([] { say("atexit handler ran"); });
  (void)vorn::AddScene(
      "A", [](const std::string&, const std::any&) { c->closeWindow(); }, [] { return true; },
      [] {
        return Next{"A", nullptr};
      });
  vorn::Init("A");
  say("Init returned");
  vorn::dlog::Error("a line after Init");
  std::exit(0);
}

TEST(SceneGame, InitReturnsToTheEntryWhenTheWindowIsGone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runGameEntry(), ::testing::ExitedWithCode(0), "");
  const std::string t = readTranscript("game_entry");
  const auto returned = t.find("OBS Init returned\n");
  ASSERT_NE(returned, std::string::npos) << t;
  EXPECT_NE(t.find("a line after Init", returned), std::string::npos) << t;
  EXPECT_NE(t.find("OBS atexit handler ran\n", returned), std::string::npos) << t;
}

// The sound device is settled on the main thread before the shell runs
// there: the shell's start finds it taken, although no scene made a sound.
void runDeviceBeforeShell() {
  Child child("device_first");
  static Child* c = &child;
  auto shell = vorn::shellMain;
  vorn::shellMain = [shell](const pw::Entry& entry) {
    const bool open = !tresk::audio::UseDevice(std::make_shared<platform::audio::Offline>());
    say(std::string("device open at the shell's start=") + (open ? "1" : "0"));
    shell(entry);
  };
  (void)vorn::AddScene(
      "A", [](const std::string&, const std::any&) { c->closeWindow(); }, [] { return true; },
      [] {
        return Next{"A", nullptr};
      });
  vorn::Init("A");
  std::exit(0);
}

TEST(SceneGame, SoundDeviceOpensBeforeTheShell) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runDeviceBeforeShell(), ::testing::ExitedWithCode(0), "");
  const std::string t = readTranscript("device_first");
  EXPECT_NE(t.find("OBS device open at the shell's start=1\n"), std::string::npos) << t;
}

// A handler of the scene's last frame moves the view after the scene loop has
// paused the draw loop at the scene end. The scene loop waits for that walk
// before it resets the bus, so the move must still be taken there; the next
// scene starts with the view at the origin all the same.
void runViewMoveAtSceneEnd() {
  Child child("view_move_at_end");
  static Child* c = &child;
  // Should the scene end hang, the test fails instead of waiting for ever.
  std::thread([] {
    std::this_thread::sleep_for(120s);
    say("stuck");
    std::_Exit(5);
  }).detach();
  (void)vorn::AddScene(
      "A",
      [](const std::string&, const std::any&) {
        event::GlobalBind(
            [](event::CID, const std::any& p) {
              if (std::any_cast<std::int64_t>(p) != 2) return event::ResultKeep;
              // The scene loop clears the delays right after the draw loop
              // took its pause.
              const auto before = vorn::timing::ClearDelayCh.Epoch();
              task::Spawn([] { vorn::skipSceneCh.Send(true); });
              Eventually([&] { return vorn::timing::ClearDelayCh.Epoch() > before; });
              vorn::SetScreen(7, 9);
              say("moved");
              return event::ResultKeep;
            },
            "EnterFrame");
        event::Settle();
      },
      [] { return true; },
      [] {
        return Next{"B", nullptr};
      });
  (void)vorn::AddScene(
      "B",
      [](const std::string& prev, const std::any&) {
        const auto at = vorn::ViewPos.Load();
        say("B.start prev=" + prev + " view=" + std::to_string(at.X) + "," + std::to_string(at.Y));
        c->closeWindow();
      },
      [] { return true; },
      [] {
        return Next{"B", nullptr};
      });
  vorn::Init("A");
  std::exit(0);
}

TEST(SceneGame, ViewMovedByTheLastFrameDoesNotHoldTheSceneEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runViewMoveAtSceneEnd(), ::testing::ExitedWithCode(0), "");
  const std::string t = readTranscript("view_move_at_end");
  const auto moved = t.find("OBS moved\n");
  ASSERT_NE(moved, std::string::npos) << t;
  EXPECT_NE(t.find("OBS B.start prev=A view=0,0\n", moved), std::string::npos) << t;
}

void runUnknownNext() {
  Child child("unknown_scene");
  (void)vorn::AddScene(
      "A", [](const std::string&, const std::any&) {}, [] { return false; },
      [] {
        return Next{"Nowhere", nullptr};
      });
  vorn::Init("A");
}

TEST(SceneGame, UnknownNextSceneEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runUnknownNext(), ::testing::ExitedWithCode(1), "Unknown scene");
  EXPECT_NE(readTranscript("unknown_scene").find("Unknown scene Nowhere"), std::string::npos);
}

void runUnknownFirst() {
  Child child("unknown_first");
  vorn::Init("Nowhere");
}

TEST(SceneGame, UnknownFirstSceneEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runUnknownFirst(), ::testing::ExitedWithCode(1), "Unknown scene");
  EXPECT_NE(readTranscript("unknown_first").find("Unknown scene Nowhere"), std::string::npos);
}

}  // namespace
