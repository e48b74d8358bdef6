// test-label: concurrency
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "task/spawn.h"
#include "testing/clock.h"
#include "testing/poll.h"
#include "trelo/characters/ai_fixture_test.h"
#include "trelo/class/labels.h"
#include "trelo/scenes/level.h"
#include "trelo/structure/doodad/spawners.h"
#include "trelo/tile/fixture_test.h"
#include "trelo/tile/kinds.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/render/compound.h"
#include "vorn/render/primitives.h"
#include "vorn/timing/timing.h"

namespace trelo::scenes {
namespace {

using namespace std::chrono_literals;
using testing_support::Eventually;
namespace collision = vorn::collision;
namespace event = vorn::event;

// Ends the running "scene" for the level code: the engine's scene end
// broadcasts the clear signal, which also moves the scene number on.
void endScene() {
  vorn::timing::ClearDelayCh.Broadcast();
}

// ---- "TilePlace" -----------------------------------------------------------

class TilePlaceTest : public tile::TileTest {
 protected:
  void SetUp() override {
    TileTest::SetUp();
    // 6 by 4 cells of floor; column 5 has no floor (an empty basic tile).
    lv = structure::level::NewLevel<tile::Tile>(6, 4,
                                                [] { return std::make_shared<tile::Basic>(); });
    // Only columns 0 to 4 get the floor picture, so tilePlace's IsFloor check passes there and
    // fails on column 5.
    for (std::int64_t x = 0; x < 5; ++x) {
      for (std::int64_t y = 0; y < 4; ++y) {
        ground(x, y)->AssignRenderable(tile::BaseClimate, tile::FloorTileID);
      }
    }
    // tilePlace reads the grid through curLevel; without this store it returns before touching any
    // cell.
    curLevel.store(std::make_shared<TileLevel>(lv));
  }
  void TearDown() override {
    // Clears the shared slot so a later test's tilePlace finds no level left over from this one.
    curLevel.store(nullptr);
    TileTest::TearDown();
  }

  // No bounds check: callers keep x below 6 and y below 4.
  std::shared_ptr<tile::Tile>& ground(std::int64_t x, std::int64_t y) {
    return lv[structure::level::GroundLayer][static_cast<std::size_t>(x)]
             [static_cast<std::size_t>(y)];
  }
  std::shared_ptr<tile::Tile>& object(std::int64_t x, std::int64_t y) {
    return lv[structure::level::ObjectLayer][static_cast<std::size_t>(x)]
             [static_cast<std::size_t>(y)];
  }
  // A liquid as level generation lays it (transient), on cell (x, y).
  template <class Kind>
  std::shared_ptr<tile::Tile> levelLiquid(std::int64_t x, std::int64_t y, tile::ID id) {
    // Built directly rather than through the run-time maker, so the tile stays transient and
    // tilePlace may replace or delete it.
    auto t = std::make_shared<Kind>();
    t->AssignRenderable(tile::BaseClimate, id).ShiftPos(16.0 * x, 16.0 * y);
    object(x, y) = t;
    return t;
  }
  static void place(std::int64_t kind, std::int64_t x, std::int64_t y) {
    // Calls the handler directly with a pixel position; tilePlace divides it by the tile size, so
    // (35, 20) lands on cell (2, 1) with 16-pixel tiles.
    tilePlace(0, TilePlacePayload{kind, x, y});
  }
  // The label of the liquid space on cell (x, y), or -1.
  static collision::Label liquidAt(std::int64_t x, std::int64_t y) {
    for (collision::Label l :
         {class_::WaterLabel, class_::OilLabel, class_::FireLabel, class_::TreloLabel}) {
      // A 2 by 2 probe 4 pixels inside the cell, so it cannot touch a neighbouring cell's space;
      // the first matching liquid label wins.
      if (collision::HitLabel(collision::NewUnassignedSpace(16.0 * x + 4, 16.0 * y + 4, 2, 2), l)) {
        return l;
      }
    }
    return -1;
  }

  structure::level::TileLevel lv;
};

TEST_F(TilePlaceTest, WaterOnAnEmptyFloorCellIsDrawnAtItsRowLayerAndKept) {
  place(26, 35, 20);  // cell (2, 1)
  const auto water = object(2, 1);
  ASSERT_TRUE(water);
  // The layer is row * tile height + 32: row 1 gives 16 + 32 = 48.
  EXPECT_EQ(water->GetR()->GetLayer(), 48);
  EXPECT_EQ(liquidAt(2, 1), class_::WaterLabel);
  EXPECT_FALSE(water->IsTransient());

  // The water placed at run time is not transient, so tilePlace returns at its IsTransient check
  // and the cell keeps the water.
  place(29, 35, 20);  // a run-time tile is not transient: it stays
  EXPECT_EQ(object(2, 1), water);
  EXPECT_EQ(liquidAt(2, 1), class_::WaterLabel);
  place(0, 35, 20);  // and is not removed either
  EXPECT_EQ(object(2, 1), water);
  EXPECT_EQ(liquidAt(2, 1), class_::WaterLabel);
}

TEST_F(TilePlaceTest, KindZeroRemovesLevelLiquidOnly) {
  const auto oil = levelLiquid<tile::OilTile>(1, 2, tile::OilTileID);
  ASSERT_EQ(liquidAt(1, 2), class_::OilLabel);
  // Kind 0 on cell (1, 2) calls Delete on the level oil, which takes its space away without
  // emptying the grid entry.
  place(0, 20, 40);
  EXPECT_EQ(liquidAt(1, 2), -1);
  EXPECT_EQ(object(1, 2), oil);  // the cell's entry is left as it was

  // (50, 40) is cell (3, 2), whose object entry is empty, so kind 0 has nothing to delete.
  place(0, 50, 40);  // an empty cell: nothing to remove, nothing placed
  EXPECT_FALSE(object(3, 2));
}

TEST_F(TilePlaceTest, PositionsOffTheLevelOrFloorAndUnknownKindsAreIgnored) {
  // Each case gives the pixel position sent and the one cell expected to hold a tile afterwards.
  const struct {
    const char* name;
    std::int64_t kind, x, y;
    std::int64_t placedX, placedY;  // -1: nothing placed anywhere
  } cases[] = {
      {"x -20 is column -1", 26, -20, 20, -1, -1},
      {"x -5 cuts to column 0", 26, -5, 20, 0, 1},
      {"y -5 cuts to row 0", 26, 20, -5, 1, 0},
      {"right of the level", 26, 16 * 6, 20, -1, -1},
      {"below the level", 26, 20, 16 * 4, -1, -1},
      {"a cell without floor", 26, 16 * 5 + 3, 20, -1, -1},
      {"kind 30", 30, 20, 20, -1, -1},
  };
  for (const auto& c : cases) {
    // Runs the fixture's set-up again so each case starts from an empty object layer; the matching
    // TearDown follows each case.
    SetUp();
    // Traced through tilePlace: -5 / 16 truncates to 0 while -20 / 16 is -1, which cellOf rejects;
    // 96 and 64 fall one past the last column and row; 83 is column 5, which has no floor; kind 30
    // has no maker.
    place(c.kind, c.x, c.y);
    for (std::int64_t x = 0; x < 6; ++x) {
      for (std::int64_t y = 0; y < 4; ++y) {
        const bool want = x == c.placedX && y == c.placedY;
        EXPECT_EQ(object(x, y) != nullptr, want) << c.name << " at " << x << "," << y;
      }
    }
    TearDown();
  }
}

TEST_F(TilePlaceTest, FireOverLevelWaterIsRefusedWaterOverLevelFireReplacesIt) {
  const auto water = levelLiquid<tile::WaterTile>(1, 1, tile::WaterTileID);
  // The level water is transient, so tilePlace reaches the fire maker; the test expects the cell
  // and its water space unchanged, which in tilePlace happens only when the maker yields no tile.
  place(28, 16, 16);
  EXPECT_EQ(object(1, 1), water);
  EXPECT_EQ(liquidAt(1, 1), class_::WaterLabel);

  const auto fire = levelLiquid<tile::FireTile>(3, 1, tile::FireTileID);
  // Water replaces the transient level fire: the old tile is deleted and the new one is drawn at
  // row 1's layer, 48.
  place(26, 48, 16);
  ASSERT_NE(object(3, 1), fire);
  EXPECT_EQ(liquidAt(3, 1), class_::WaterLabel);
  EXPECT_EQ(object(3, 1)->GetR()->GetLayer(), 48);
}

TEST_F(TilePlaceTest, OtherPayloadsAreIgnored) {
  // Each payload is refused by tilePlace's type or size check before the level is read.
  tilePlace(0, std::vector<std::int64_t>{26, 20});
  tilePlace(0, std::vector<double>{26, 20, 20});
  tilePlace(0, std::any{});
  EXPECT_FALSE(object(1, 1));
}

TEST_F(TilePlaceTest, RacingPlacementsInOneCellLeaveOneTile) {
  std::vector<std::thread> ts;
  // Four water and four other liquid placements on cell (2, 2) from eight threads; the liquid
  // placement lock makes them run one at a time.
  for (int i = 0; i < 8; ++i) {
    ts.emplace_back([i] { place(i % 2 == 0 ? 26 : 29, 40, 40); });
  }
  for (auto& t : ts) t.join();
  ASSERT_TRUE(object(2, 2));
  int spaces = 0;
  for (collision::Label l : {class_::WaterLabel, class_::TreloLabel}) {
    spaces += collision::HitLabel(collision::NewUnassignedSpace(36, 36, 2, 2), l) ? 1 : 0;
  }
  // The first tile stored is not transient, so every later placement is refused and exactly one
  // liquid space covers the cell.
  EXPECT_EQ(spaces, 1);
}

// ---- "Noise" ---------------------------------------------------------------

class NoiseTest : public characters::AITest {
 protected:
  void TearDown() override {
    // Empties the shared list under the current scene number so later tests hear no enemies from
    // this one.
    enemies.Replace(SceneNumber(), {});
    AITest::TearDown();
  }
  std::shared_ptr<characters::TestEnemy> listen(double x, double y, double hearing) {
    auto e = newEnemy(x, y, {{1, 1}});
    // noiseDetector skips an enemy whose hearing radius is zero or less.
    e->HearingRadius = hearing;
    return e;
  }
};

TEST_F(NoiseTest, HeardWhenTheVolumeExceedsTheDistanceLessTheHearingRadius) {
  const struct {
    double distance;
    bool heard;
  } cases[] = {{60, true}, {70, false}, {67, false}, {66.5, true}};
  for (const auto& c : cases) {
    auto e = listen(32, 32, 64);
    e->State = characters::PatrollingState;
    enemies.Replace(SceneNumber(), {e});
    noiseDetector(0, NoisePayload{32 + c.distance, 32, 3});
    EXPECT_EQ(e->State.load() == characters::AlertState, c.heard) << c.distance;
    if (c.heard) {
      EXPECT_EQ(e->PlayerX, 32 + c.distance);
      EXPECT_EQ(e->PlayerY, 32);
    }
  }
}

TEST_F(NoiseTest, AnAlertedEnemyKeepsATargetWithin32Pixels) {
  const struct {
    double targetOff;
    bool retargeted;
  } cases[] = {{20, false}, {32, false}, {40, true}};
  for (const auto& c : cases) {
    auto e = listen(64, 64, 200);
    e->State = characters::AlertState;
    e->PlayerX = 100 + c.targetOff;
    e->PlayerY = 100;
    enemies.Replace(SceneNumber(), {e});
    noiseDetector(0, NoisePayload{100, 100, 5});
    EXPECT_EQ(e->PlayerX == 100, c.retargeted) << c.targetOff;
    EXPECT_EQ(e->State.load(), characters::AlertState);
    if (c.retargeted) {
      EXPECT_FALSE(e->Path.empty() && e->NextPath.empty());
    }
  }
}

TEST_F(NoiseTest, DeafEnemiesAndOtherPayloadsAreSkipped) {
  auto deaf = listen(32, 32, 0);
  deaf->State = characters::FleeState;
  enemies.Replace(SceneNumber(), {deaf});
  // The enemy has a radius of 0, so it is skipped; the next two payloads fail the type check and
  // the size check.
  noiseDetector(0, NoisePayload{33, 32, 100});
  noiseDetector(0, std::vector<std::int64_t>{33, 32, 100});
  noiseDetector(0, NoisePayload{33, 32});
  EXPECT_EQ(deaf->State.load(), characters::FleeState);
}

TEST_F(NoiseTest, ManyNoisesWhileTheListGrows) {
  const auto scene = SceneNumber();
  enemies.Replace(scene, {listen(32, 32, 64)});
  std::atomic<bool> stop{false};
  // Appends race with the noise threads: noiseDetector walks a copy taken under the list's lock,
  // and each enemy's fields change under that enemy's own record lock.
  std::thread adder([&] {
    for (int i = 0; i < 20 && !stop; ++i) enemies.Append(scene, listen(40, 40, 64));
  });
  std::vector<std::thread> noises;
  for (int i = 0; i < 4; ++i) {
    noises.emplace_back([i] {
      for (int k = 0; k < 20; ++k) noiseDetector(0, NoisePayload{48.0 + i, 48, 3});
    });
  }
  for (auto& t : noises) t.join();
  stop = true;
  adder.join();
  // Enemies added after the last noise hear the next one.
  noiseDetector(0, NoisePayload{48, 48, 3});
  for (const auto& e : enemies.Snapshot()) {
    EXPECT_EQ(e->GetAI().State.load(), characters::AlertState);
  }
}

// ---- "LevelSweep" ----------------------------------------------------------

// Waits on the fake clock, ending early when the scene ends; counts the
// waits begun so a test moves the clock only once the next wait has begun.
std::atomic<int> waitsBegun{0};
// Ends early, returning false, when WaitInScene sees the clear signal or the scene number has
// moved on.
bool fakeWait(std::chrono::nanoseconds d) {
  const auto scene = SceneNumber();
  const auto deadline = testing_support::FakeNow() + d;
  // Counted before the loop, so a caller that sees the count knows the deadline was taken from the
  // clock before it moves.
  ++waitsBegun;
  while (testing_support::FakeNow() < deadline) {
    if (!WaitInScene(1ms) || !SceneRunning(scene)) return false;
  }
  return true;
}

class SweepTest : public characters::AITest {
 protected:
  void SetUp() override {
    AITest::SetUp();
    waitsBegun = 0;
    testing_support::SetFakeTime(0s);
    scene = SceneNumber();
    enemies.Replace(scene, {});
  }
  void TearDown() override {
    endScene();
    // Waits for any sweep task to return before clearing currentLevel, so none of them outlives
    // the test.
    EXPECT_TRUE(Eventually([] { return SweepTasks() == 0; }));
    currentLevel.store(nullptr);
    AITest::TearDown();
  }
  // The context must be in currentLevel before placeSweepEnemies runs, since the handler reads it
  // from there and spawns nothing without it.
  void startSweep(std::function<EnemyPtr()> place) {
    auto ctx = std::make_shared<LevelContext>();
    ctx->Scene = scene;
    ctx->PlaceSweepGuard = std::move(place);
    ctx->Wait = fakeWait;
    currentLevel.store(ctx);
    placeSweepEnemies(0, {});
  }
  // Moves the fake clock to t once the task waits for the n-th time.
  void at(std::chrono::seconds t, int n) {
    // Moving the clock before the n-th wait has begun would set that wait's deadline from the new
    // time and shift every later guard.
    ASSERT_TRUE(Eventually([n] { return waitsBegun.load() >= n; }));
    testing_support::SetFakeTime(t);
  }

  std::uint64_t scene = 0;
};

TEST_F(SweepTest, ASweepEndedAfterTwelveSecondsPlacedTwoGuards) {
  std::atomic<int> placed{0};
  startSweep([&]() -> EnemyPtr {
    ++placed;
    return newEnemy(32, 32, {{1, 1}});
  });
  at(5s, 1);
  ASSERT_TRUE(Eventually([&] { return placed == 1; }));
  at(10s, 2);
  ASSERT_TRUE(Eventually([&] { return placed == 2; }));
  // The waits run from 0 to 5 s and from 5 to 10 s, each placing a guard. The third wait begins at
  // 10 s and needs 15 s, so at 12 s the scene end stops it and the sweep returns with two guards.
  at(12s, 3);
  endScene();
  ASSERT_TRUE(Eventually([] { return SweepTasks() == 0; }));
  EXPECT_EQ(placed.load(), 2);
  EXPECT_EQ(enemies.Snapshot().size(), 2u);
}

TEST_F(SweepTest, SixGuardsFiveSecondsApart) {
  std::atomic<int> placed{0};
  startSweep([&]() -> EnemyPtr {
    ++placed;
    return newEnemy(32, 32, {{1, 1}});
  });
  for (int i = 1; i <= sweepGuards; ++i) {
    at(std::chrono::seconds(5 * i), i);
    ASSERT_TRUE(Eventually([&] { return placed == i; })) << i;
  }
  // After sweepGuards placements the loop in sweep ends by itself, with no scene end.
  ASSERT_TRUE(Eventually([] { return SweepTasks() == 0; }));
  EXPECT_EQ(enemies.Snapshot().size(), static_cast<std::size_t>(sweepGuards));
}

TEST_F(SweepTest, AGuardBeingPlacedAtTheLevelsEndNeverReachesTheNextScene) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> placed{0};
  startSweep([&]() -> EnemyPtr {
    ++placed;
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return release; });
    return newEnemy(32, 32, {{1, 1}});
  });
  // The guard maker blocks until released, so the scene ends while the sweep task is inside it.
  at(5s, 1);
  ASSERT_TRUE(Eventually([&] { return placed == 1; }));
  // The level ends while the task is busy placing: it misses the clear
  // signal. The next scene starts with its own list.
  endScene();
  // Giving the list the new scene's number makes EnemyList::Append reject the guard carrying the
  // old scene number.
  enemies.Replace(SceneNumber(), {});
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(Eventually([] { return SweepTasks() == 0; }));
  // The sweep returned at its scene check after placing, so it never began a second wait: no later
  // time can place another guard.
  testing_support::SetFakeTime(60s);
  EXPECT_EQ(placed.load(), 1);
  EXPECT_TRUE(enemies.Snapshot().empty());
  EXPECT_EQ(waitsBegun.load(), 1);
}

// ---- The terminal mission ---------------------------------------------------

class TerminalTest : public testing_support::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // A fixed seed makes the shuffle in monitorTerminals repeatable.
    vorn::alg::Seed(3);
    // The counts below begin from this value, 4.
    structure::doodad::Terminals = bossTerminals;
  }
  void TearDown() override {
    // Ends the scene so any monitor still blocked in Recv for it returns.
    endScene();
    WorldFixture::TearDown();
  }

  // A boss terminal whose picture is the two-state compound.
  static std::shared_ptr<effects::SpecialDoodad> terminal(double x) {
    // Both states are 16-pixel colour boxes; the compound starts on "inactive", which showTerminal
    // switches.
    auto c = vorn::render::NewCompound(
        "inactive",
        {{"active", vorn::render::NewColorBox(16, 16, vorn::render::Color::RGBA(0, 255, 0, 255))},
         {"inactive",
          vorn::render::NewColorBox(16, 16, vorn::render::Color::RGBA(90, 90, 90, 255))}});
    return effects::NewSpecialDoodad(x, 32, 0, 0, 16, 16, structure::doodad::TerminalHit, c);
  }
  static std::string shows(const std::shared_ptr<effects::SpecialDoodad>& sd) {
    return std::dynamic_pointer_cast<vorn::render::Compound>(sd->R)->Get();
  }
  static void hit(const std::shared_ptr<effects::SpecialDoodad>& sd) {
    structure::doodad::TerminalHit(static_cast<const event::CID&>(*sd),
                                   effects::OnHitPayload{23, 10});
  }
};

TEST_F(TerminalTest, ABossMissionCountsDownAndCompletesTheLevel) {
  std::atomic<int> completes{0};
  auto ctx = std::make_shared<LevelContext>();
  ctx->Scene = SceneNumber();
  ctx->Complete = [&] { ++completes; };
  std::vector<std::shared_ptr<effects::SpecialDoodad>> terms;
  for (int i = 0; i < bossTerminals; ++i) terms.push_back(terminal(32.0 * i));
  const auto encoder = terminal(200);

  std::atomic<bool> monitorDone{false};
  task::Spawn([&] {
    monitorTerminals(ctx);
    monitorDone = true;
  });
  // An encoder's report comes too and is passed over.
  levelTriggers->Put({encoder, tile::GreenEncoderTileID});
  for (const auto& t : terms) levelTriggers->Put({t, tile::BossTerminalTileID});
  ASSERT_TRUE(Eventually([&] { return monitorDone.load(); }));
  event::Settle();

  // SpecialDoodads copies the shuffled list; its last entry is the one armed.
  const auto order = SpecialDoodads();
  ASSERT_EQ(order.size(), 4u);
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(shows(order[i]), i + 1 == order.size() ? "active" : "inactive") << i;
  }
  // A hit on a terminal that is not armed counts nothing.
  hit(order[0]);
  std::vector<std::int64_t> counts{structure::doodad::Terminals.load()};
  // Walks the list from the back: each hit pops the armed terminal, lowers the count and arms the
  // one before it.
  for (std::size_t k = order.size(); k-- > 0;) {
    EXPECT_EQ(shows(order[k]), "active");
    hit(order[k]);
    const std::int64_t want = static_cast<std::int64_t>(k);
    // The handler lowers the count before it switches the pictures: wait for
    // the whole change, the next terminal armed included.
    ASSERT_TRUE(Eventually([&] {
      return structure::doodad::Terminals.load() == want && shows(order[k]) == "inactive" &&
             (k == 0 || shows(order[k - 1]) == "active");
    })) << k;
    counts.push_back(structure::doodad::Terminals.load());
  }
  EXPECT_EQ(counts, (std::vector<std::int64_t>{4, 3, 2, 1, 0}));
  // Complete runs once, after the mutex is released, when the last pop empties the list.
  ASSERT_TRUE(Eventually([&] { return completes.load() == 1; }));
  // A further "TerminalDown" finds the list empty.
  terminalDown(0, {});
  EXPECT_EQ(structure::doodad::Terminals.load(), 0);
  EXPECT_EQ(completes.load(), 1);
}

TEST_F(TerminalTest, TwoDownsAtOnceOnTheLastTerminalCountOnce) {
  std::atomic<int> completes{0};
  auto ctx = std::make_shared<LevelContext>();
  ctx->Scene = SceneNumber();
  ctx->Complete = [&] { ++completes; };
  std::atomic<bool> monitorDone{false};
  task::Spawn([&] {
    monitorTerminals(ctx);
    monitorDone = true;
  });
  for (int i = 0; i < bossTerminals; ++i) {
    levelTriggers->Put({terminal(32.0 * i), tile::BossTerminalTileID});
  }
  ASSERT_TRUE(Eventually([&] { return monitorDone.load(); }));
  // Three downs leave one terminal; the two racing downs then meet the mutex, and only the first
  // finds the list non-empty.
  for (int i = 0; i < 3; ++i) terminalDown(0, {});
  std::thread a([] { terminalDown(0, {}); });
  std::thread b([] { terminalDown(0, {}); });
  a.join();
  b.join();
  EXPECT_EQ(structure::doodad::Terminals.load(), 0);
  EXPECT_EQ(completes.load(), 1);
  EXPECT_TRUE(SpecialDoodads().empty());
}

TEST_F(TerminalTest, TheMonitorEndsWithItsSceneAndLeavesTheNextLevelsReports) {
  auto ctx = std::make_shared<LevelContext>();
  ctx->Scene = SceneNumber();
  std::atomic<bool> monitorDone{false};
  task::Spawn([&] {
    monitorTerminals(ctx);
    monitorDone = true;
  });
  levelTriggers->Put({terminal(0), tile::BossTerminalTileID});
  // The monitor has taken the one report and now blocks waiting for three more.
  ASSERT_TRUE(Eventually([] { return levelTriggers->Len() == 0; }));
  endScene();
  ASSERT_TRUE(Eventually([&] { return monitorDone.load(); }));
  // The next level's report stays for the next level's monitor.
  levelTriggers->Put({terminal(32), tile::BossTerminalTileID});
  EXPECT_EQ(levelTriggers->Len(), 1u);
  levelTriggers->Clear();
}

}  // namespace
}  // namespace trelo::scenes
