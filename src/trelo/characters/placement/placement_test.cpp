// test-label: unit
#include "trelo/characters/placement/placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "trelo/characters/fixture_test.h"
#include "trelo/characters/guard/goon.h"
#include "trelo/characters/robots/orb.h"
#include "trelo/characters/robots/roomba.h"
#include "trelo/characters/robots/trashcan.h"
#include "trelo/class/labels.h"
#include "trelo/effects/reactions.h"
#include "trelo/packaged/test_support.h"
#include "trelo/structure/generation.h"
#include "trelo/structure/path/nodes.h"
#include "trelo/structure/pipeline/pipeline.h"
#include "trelo/tile/fixture_test.h"
#include "trelo/tools/firearms/kinds.h"
#include "vorn/alg/random.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/physics/vector.h"
#include "vorn/render/image.h"

namespace trelo::characters::placement {
namespace {

namespace path = structure::path;
namespace pipeline = structure::pipeline;

// The node pools and weights of a level.
struct Pools {
  std::vector<Point> nodes;
  std::vector<std::array<std::int64_t, 2>> indexes;
  std::shared_ptr<const Weights> weights;
};

void install(const Pools& p) {
  path::LevelNodes = p.nodes;
  path::NodeIndexes = p.indexes;
  path::SetCumulativeWeights();
}

// What a placed enemy is, by its type.
enum class Kind { Guard, Trashcan, Orb, Other };

Kind kindOf(const std::shared_ptr<Enemy>& e) {
  if (std::dynamic_pointer_cast<guard::Goon>(e)) return Kind::Guard;
  if (std::dynamic_pointer_cast<robots::Trashcan>(e)) return Kind::Trashcan;
  if (std::dynamic_pointer_cast<robots::Orb>(e)) return Kind::Orb;
  return Kind::Other;
}

class PlacementTest : public CharacterTest {
 protected:
  static void SetUpTestSuite() {
    CharacterTest::SetUpTestSuite();
    testing_support::LoadPackagedImages();
    tile::InitTiles();
    tools::firearms::InitFirearms();
    // Placement logs every guard's first patrol point at error level.
    vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
  }
  void SetUp() override {
    CharacterTest::SetUp();
    radar = std::make_shared<effects::RadarPoints>();
    weights = std::make_shared<const Weights>(30, std::vector<std::int64_t>(30, 0));
  }
  void TearDown() override {
    install({});
    CharacterTest::TearDown();
  }

  // One route holding the single node (10, 7).
  void singleNode() { install({{{10, 7}}, {{0, 1}}, weights}); }

  // The pools of one generated standard level, made once per process (its
  // tiles go with the test's world; the pools and weights stay).
  void generatedLevel() {
    static const Pools level = [] {
      vorn::alg::Seed(3);
      auto r = pipeline::Info(pipeline::StandardLevelType, 1, 5, tile::BaseClimate, 0);
      return Pools{path::LevelNodes, path::NodeIndexes,
                   std::make_shared<const Weights>(std::move(r.PathWeights))};
    }();
    install(level);
    weights = level.weights;
  }

  std::shared_ptr<effects::RadarPoints> radar;
  std::shared_ptr<const Weights> weights;
};

// Where the radar shows white: a 100 by 100 radar centred on (400, 300),
// drawn at (0, 0).
std::vector<std::pair<int, int>> whitePixels(const std::shared_ptr<effects::RadarPoints>& points) {
  const auto centre = vorn::physics::NewVector(400, 300);
  auto r = effects::NewRadar(100, 100, points, effects::RadarPoint::Of(centre));
  vorn::render::Image buf(102, 102);
  r->Draw(buf);
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < 102; ++y) {
    for (int x = 0; x < 102; ++x) {
      if (buf.RGBAAt(x, y) == std::array<std::uint8_t, 4>{255, 255, 255, 255})
        out.push_back({x, y});
    }
  }
  return out;
}

// Runs f with warnings on; how many enemies it reported as not placed.
template <class F>
int skipWarnings(F&& f) {
  vorn::dlog::SetDebugLevel(vorn::dlog::WARN);
  testing::internal::CaptureStdout();
  f();
  const std::string out = testing::internal::GetCapturedStdout();
  vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
  int n = 0;
  for (auto at = out.find("not placed"); at != std::string::npos;
       at = out.find("not placed", at + 1)) {
    ++n;
  }
  return n;
}

struct PlacedCase {
  std::string name;
  std::function<std::shared_ptr<Enemy>(std::shared_ptr<const Weights>,
                                       const std::shared_ptr<effects::RadarPoints>&)>
      place;
  Kind kind;
  double bodyY, drawingY;
  std::int64_t state;
};

std::vector<PlacedCase> placedCases() {
  return {
      {"guard", PlaceGoon, Kind::Guard, 96, 80, PatrollingState},
      {"sweep guard", PlaceSweepGoon, Kind::Guard, 96, 80, PatrollingState},
      {"trashcan", PlaceTrashcan, Kind::Trashcan, 96, 80, WanderingState},
      {"orb", PlaceOrb, Kind::Orb, 112, 96, PatrollingState},
  };
}

// Route point (10, 7): the body, the drawing 16 px higher, the first state,
// the shared weights, a white radar point on the body's own cells.
TEST_F(PlacementTest, EachKindStandsOnItsFirstRoutePoint) {
  singleNode();
  for (const auto& c : placedCases()) {
    SCOPED_TRACE(c.name);
    radar = std::make_shared<effects::RadarPoints>();
    const auto e = c.place(weights, radar);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(kindOf(e), c.kind);
    const AI& ai = e->GetAI();
    EXPECT_EQ(ai.X(), 160);
    EXPECT_EQ(ai.Y(), c.bodyY);
    ASSERT_NE(ai.R, nullptr);
    EXPECT_EQ(ai.R->GetX(), 160);
    EXPECT_EQ(ai.R->GetY(), c.drawingY);
    EXPECT_EQ(ai.State, c.state);
    EXPECT_EQ(ai.PatrolPoints, (std::vector<Point>{{10, 7}}));
    EXPECT_EQ(ai.NextPatrolNode, 0);
    EXPECT_EQ(ai.LevelWeights, weights);
    EXPECT_EQ(radar->Len(), 1u);
    radar->Range([&](const effects::RadarPoint& p, vorn::render::Color col) {
      EXPECT_EQ(p, effects::RadarPoint::Of(ai));
      EXPECT_EQ(col, RadarWhite);
    });
  }

  const auto r = PlaceRoomba(radar = std::make_shared<effects::RadarPoints>());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->X(), 160);
  EXPECT_EQ(r->Y(), 96);
  EXPECT_EQ(r->R->GetX(), 160);
  EXPECT_EQ(r->R->GetY(), 96);
  EXPECT_EQ(radar->Len(), 1u);
  radar->Range([&](const effects::RadarPoint& p, vorn::render::Color col) {
    EXPECT_EQ(p, effects::RadarPoint::Of(*r));
    EXPECT_EQ(col, RadarWhite);
  });
}

// The routes each kind draws from a generated level's pools.
TEST_F(PlacementTest, RoutesComeFromTheLevelsPools) {
  generatedLevel();
  const auto firsts = path::AllFirstNodesUnshuffled();
  ASSERT_GE(firsts.size(), 3u);
  const auto isNode = [](const Point& p) {
    return std::find(path::LevelNodes.begin(), path::LevelNodes.end(), p) != path::LevelNodes.end();
  };
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const auto g = PlaceGoon(weights, radar);
    ASSERT_NE(g, nullptr);
    EXPECT_GE(g->GetAI().PatrolPoints.size(), 3u);
    EXPECT_TRUE(
        std::all_of(g->GetAI().PatrolPoints.begin(), g->GetAI().PatrolPoints.end(), isNode));

    const auto t = PlaceTrashcan(weights, radar);
    ASSERT_NE(t, nullptr);
    EXPECT_GE(t->GetAI().PatrolPoints.size(), 1u);
    EXPECT_LE(t->GetAI().PatrolPoints.size(), 2u);
    EXPECT_TRUE(
        std::all_of(t->GetAI().PatrolPoints.begin(), t->GetAI().PatrolPoints.end(), isNode));

    const auto o = PlaceOrb(weights, radar);
    ASSERT_NE(o, nullptr);
    auto route = o->GetAI().PatrolPoints;
    EXPECT_NE(route, firsts);  // shuffled: no node keeps its place
    EXPECT_TRUE(std::is_permutation(route.begin(), route.end(), firsts.begin(), firsts.end()));

    const auto s = PlaceSweepGoon(weights, radar);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetAI().PatrolPoints, firsts);
  }
  EXPECT_EQ(radar->Len(), 80u);
}

TEST_F(PlacementTest, RoombasArePlacedButNotListed) {
  generatedLevel();
  const auto highest = vorn::event::HighestID();
  EXPECT_TRUE(PlaceStartingEnemies(0, {1, 1, 1, 1}, weights, radar).empty());
  EXPECT_EQ(radar->Len(), 0u);
  EXPECT_EQ(vorn::event::HighestID(), highest) << "nothing made";

  EXPECT_TRUE(PlaceStartingEnemies(5, {0, 0, 1, 0}, weights, radar).empty());
  EXPECT_EQ(radar->Len(), 5u);
  int roombas = 0;
  for (std::int64_t i = highest + 1; i <= vorn::event::HighestID(); ++i) {
    if (auto r = std::dynamic_pointer_cast<robots::Roomba>(vorn::event::CID(i).E())) {
      ++roombas;
      EXPECT_TRUE(std::find(path::LevelNodes.begin(), path::LevelNodes.end(),
                            Point{static_cast<std::int64_t>(r->X()) / 16,
                                  static_cast<std::int64_t>(r->Y() + 16) / 16}) !=
                  path::LevelNodes.end());
    }
  }
  EXPECT_EQ(roombas, 5);
}

// {2, 1, 1, 0}: guards half the time, trashcans and roombas a quarter each,
// never an orb.
TEST_F(PlacementTest, KindsFollowTheirWeightsOverAThousandSeeds) {
  generatedLevel();
  int guards = 0, trashcans = 0, roombas = 0, orbs = 0;
  for (std::int64_t seed = 0; seed < 1000; ++seed) {
    if (seed % 100 == 0) {
      vorn::event::ResetBus();
      vorn::event::ResetEntities();
      vorn::collision::DefTree()->Clear();
    }
    vorn::alg::Seed(seed);
    radar = std::make_shared<effects::RadarPoints>();
    const auto list = PlaceStartingEnemies(1, {2, 1, 1, 0}, weights, radar);
    ASSERT_EQ(radar->Len(), 1u) << seed;
    if (list.empty()) {
      ++roombas;
      continue;
    }
    ASSERT_EQ(list.size(), 1u);
    switch (kindOf(list[0])) {
      case Kind::Guard:
        ++guards;
        break;
      case Kind::Trashcan:
        ++trashcans;
        break;
      case Kind::Orb:
        ++orbs;
        break;
      case Kind::Other:
        ADD_FAILURE() << "unknown kind, seed " << seed;
    }
  }
  EXPECT_EQ(orbs, 0);
  EXPECT_NEAR(guards, 500, 30);
  EXPECT_GT(trashcans, 200);
  EXPECT_GT(roombas, 200);
}

// An empty pool or a draw that needs a missing weight skips that enemy
// instead of reading past the list; what can be placed still is.
TEST_F(PlacementTest, EnemiesWithNowhereToStandOrNoWeightAreSkipped) {
  // No nodes at all, or routes that hold none.
  for (const Pools& p : {Pools{}, Pools{{}, {{-1, 1}, {-1, 2}}, nullptr}}) {
    install(p);
    const int warned = skipWarnings([&] {
      EXPECT_EQ(PlaceGoon(weights, radar), nullptr);
      EXPECT_EQ(PlaceSweepGoon(weights, radar), nullptr);
      EXPECT_EQ(PlaceTrashcan(weights, radar), nullptr);
      EXPECT_EQ(PlaceOrb(weights, radar), nullptr);
      EXPECT_EQ(PlaceRoomba(radar), nullptr);
      EXPECT_TRUE(PlaceStartingEnemies(8, {1, 1, 1, 1}, weights, radar).empty());
    });
    EXPECT_EQ(warned, 5 + 8);
    EXPECT_EQ(radar->Len(), 0u);
    EXPECT_EQ(vorn::event::HighestID(), 0) << "nothing made";
  }

  generatedLevel();
  struct Case {
    std::vector<double> freq;
    std::size_t listed, onRadar;
    std::optional<Kind> only;
  };
  const std::vector<Case> cases = {
      {{}, 0, 0, {}},                      // no weight: nothing
      {{0}, 0, 0, {}},                     // every draw needs the trashcan's sum
      {{0, 0}, 0, 0, {}},                  // ... the roomba's
      {{0, 0, 0}, 6, 6, Kind::Orb},        // all 0 with three: orbs
      {{0, 0, 0, 0}, 6, 6, Kind::Orb},     // as with four
      {{1}, 6, 6, Kind::Guard},            // one weight: guards only
      {{0, 1}, 6, 6, Kind::Trashcan},      // never past the trashcan
      {{0, 0, 0, 0, 1}, 6, 6, Kind::Orb},  // a fifth entry widens the orb's share
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.freq));
    radar = std::make_shared<effects::RadarPoints>();
    std::vector<std::shared_ptr<Enemy>> list;
    const int warned =
        skipWarnings([&] { list = PlaceStartingEnemies(6, c.freq, weights, radar); });
    EXPECT_EQ(warned, 6 - static_cast<int>(c.onRadar));
    EXPECT_EQ(list.size(), c.listed);
    EXPECT_EQ(radar->Len(), c.onRadar);
    if (c.only) {
      for (const auto& e : list) EXPECT_EQ(kindOf(e), *c.only);
    }
  }
}

// The radar's white point moves with a live enemy, its drawing keeps 16 px
// above the body, and the point leaves the radar when the enemy dies.
TEST_F(PlacementTest, RadarPointsFollowLiveEnemiesAndGoWhenTheyDie) {
  install({{{25, 18}}, {{0, 1}}, weights});  // (400, 288): beside the radar's centre
  const auto move = vorn::physics::NewVector(100, -50);
  for (const auto& c : placedCases()) {
    SCOPED_TRACE(c.name);
    radar = std::make_shared<effects::RadarPoints>();
    const auto e = c.place(weights, radar);
    ASSERT_NE(e, nullptr);
    AI& ai = e->GetAI();
    const auto before = whitePixels(radar);
    ASSERT_EQ(before.size(), 1u);
    ai.ShiftVector(move);
    const auto after = whitePixels(radar);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].first - before[0].first, 10);
    EXPECT_EQ(after[0].second - before[0].second, -5);
    EXPECT_EQ(ai.R->GetY() - ai.Y(), -16);

    onHitHealthy(ai.id, effects::OnHitPayload{class_::NormalLabel, 100000});
    if (c.kind == Kind::Guard) {
      // The fade ends in the guard's removal.
      for (int f = 0; f < 200 && ai.X() != -1000; ++f) guard::fadeGoon(ai.id, {});
    }
    EXPECT_EQ(ai.X(), -1000);
    EXPECT_TRUE(whitePixels(radar).empty());
  }

  radar = std::make_shared<effects::RadarPoints>();
  const auto r = PlaceRoomba(radar);
  ASSERT_NE(r, nullptr);
  const auto before = whitePixels(radar);
  ASSERT_EQ(before.size(), 1u);
  r->ShiftPos(100, -50);
  const auto after = whitePixels(radar);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].first - before[0].first, 10);
  EXPECT_EQ(after[0].second - before[0].second, -5);
  r->Die();
  EXPECT_TRUE(whitePixels(radar).empty());
}

// Patrol nodes right below a wall, in a generated level: a body one tile
// above such a node has its foot in the wall's collision, where every step is
// blocked and the push out of the wall carries the enemy through it, out of
// its room. Each kind placed there alone must leave the node and keep to its
// room with its foot never in a wall; the guard must walk on to the next point
// of its route. (The roomba's body square lies on the node's own row.)
TEST_F(PlacementTest, EnemiesOnANodeBelowAWallLeaveItAndPatrol) {
  vorn::alg::Seed(1);
  const auto made = pipeline::Info(pipeline::StandardLevelType, 1, 7, tile::BaseClimate, 0);
  weights = std::make_shared<const Weights>(made.PathWeights);
  const auto& ground = made.Level[0];
  const auto W = static_cast<std::int64_t>(ground.size());
  const auto H = static_cast<std::int64_t>(ground[0].size());
  const auto id = [&](std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= W || y >= H) return tile::NoTileID;
    return tile::Id(ground[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]);
  };
  const auto wallPiece = [&](std::int64_t x, std::int64_t y) {
    const tile::ID i = id(x, y);
    return (i >= tile::WallPieceTileIDs && i <= tile::LastWallPieceTileID) ||
           (i >= tile::CrawlWallPieceTileIDs && i <= tile::LastCrawlWallPieceTileID);
  };
  const auto open = [&](std::int64_t x, std::int64_t y) {
    return id(x, y) != tile::NoTileID && !wallPiece(x, y);
  };
  const std::vector<Point> nodes = path::LevelNodes;
  std::vector<Point> belowWalls;
  for (const Point& n : nodes) {
    if (wallPiece(n.X, n.Y - 1)) belowWalls.push_back(n);
  }
  ASSERT_FALSE(belowWalls.empty());

  const auto inWall = [](const vorn::collision::SpacePtr& s) {
    return vorn::collision::HitLabel(s, class_::WallLabel) != nullptr;
  };
  for (const Point& n : belowWalls) {
    SCOPED_TRACE("node " + std::to_string(n.X) + "," + std::to_string(n.Y));
    // The node's room: the open cells reached from it.
    std::set<std::pair<std::int64_t, std::int64_t>> room{{n.X, n.Y}};
    std::vector<Point> todo{n};
    while (!todo.empty()) {
      const Point p = todo.back();
      todo.pop_back();
      for (const auto& [dx, dy] : {std::pair{0, 1}, {0, -1}, {1, 0}, {-1, 0}}) {
        if (open(p.X + dx, p.Y + dy) && room.insert({p.X + dx, p.Y + dy}).second)
          todo.push_back({p.X + dx, p.Y + dy});
      }
    }
    // The cell under the middle of a foot whose body is at (x, y).
    const auto footInRoom = [&](double x, double y) {
      return room.contains(
          {static_cast<std::int64_t>(x + 8) / 16, static_cast<std::int64_t>(y + 9) / 16});
    };
    // The guard's next point: the farthest node of the room within 12 tiles.
    Point next = n;
    for (const Point& o : nodes) {
      const auto d = std::abs(o.X - n.X) + std::abs(o.Y - n.Y);
      if (d <= 12 && room.contains({o.X, o.Y}) &&
          d > std::abs(next.X - n.X) + std::abs(next.Y - n.Y)) {
        next = o;
      }
    }
    ASSERT_NE(next, n);
    install({{n}, {{0, 1}}, weights});

    for (const bool isGuard : {true, false}) {
      SCOPED_TRACE(isGuard ? "guard" : "trashcan");
      const auto e = isGuard ? PlaceGoon(weights, radar) : PlaceTrashcan(weights, radar);
      ASSERT_NE(e, nullptr);
      AI& ai = e->GetAI();
      if (isGuard) {
        const auto lock = ai.Lock();
        std::lock_guard l(*lock);
        ai.PatrolPoints = {n, next};
      }
      EXPECT_FALSE(inWall(ai.FootSpace->GetSpace()));
      const double x0 = ai.X(), y0 = ai.Y();
      int framesInWall = 0, framesOutside = 0, reachedNext = -1;
      double farthest = 0;
      for (int f = 0; f < 2000; ++f) {
        enterAI(ai.id, {});
        framesInWall += inWall(ai.FootSpace->GetSpace()) ? 1 : 0;
        framesOutside += footInRoom(ai.X(), ai.Y()) ? 0 : 1;
        farthest = std::max(farthest, std::abs(ai.X() - x0) + std::abs(ai.Y() - y0));
        if (reachedNext < 0 && std::abs(ai.X() - 16.0 * static_cast<double>(next.X)) < 1 &&
            std::abs(ai.Y() - 16.0 * static_cast<double>(next.Y)) < 1) {
          reachedNext = f;
        }
      }
      EXPECT_EQ(framesInWall, 0);
      EXPECT_EQ(framesOutside, 0);
      EXPECT_GE(farthest, 32);
      if (isGuard) {
        EXPECT_GE(reachedNext, 0) << "never reached " << next.X << "," << next.Y;
      }
      ai.SetPos(-5000, -5000);  // out of the next one's way
    }

    const auto r = PlaceRoomba(radar);
    ASSERT_NE(r, nullptr);
    const double x0 = r->X(), y0 = r->Y();
    int framesInWall = 0, framesOutside = 0;
    double farthest = 0;
    for (int f = 0; f < 2000; ++f) {
      robots::roombaEnter(r->id, {});
      framesInWall += inWall(r->RSpace->GetSpace()) ? 1 : 0;
      framesOutside += footInRoom(r->X(), r->Y() + 15) ? 0 : 1;  // its body square's middle
      farthest = std::max(farthest, std::abs(r->X() - x0) + std::abs(r->Y() - y0));
    }
    EXPECT_EQ(framesInWall, 0);
    EXPECT_EQ(framesOutside, 0);
    EXPECT_GE(farthest, 32);
    r->ShiftPos(-5000, -5000);
  }
}

}  // namespace
}  // namespace trelo::characters::placement
