// bench-deps: trelo_characters trelo_structure_path
//
// The enemy machine's hot paths.
//
// BM_EnterAI: one logic frame of 50 patrolling enemies on a 64 by 64 level,
// their frame handlers run together on tasks as the bus runs them, each with
// the foot's hits (CallOnHits) and its wait; half of them stand on a door and
// an oil patch, so their foot handlers do work. The enemies walk their
// routes, request paths at route ends and are blocked by walls now and then.
//
// BM_NewAStarFailing: a path request of an alert enemy on a 200 by 200 level
// whose search point lies off the level: no path exists, and the request
// gives up without searching the level (a whole-level search here takes
// about 2.4 ms in a release build).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "fresh_scene.h"
#include "task/signal.h"
#include "task/spawn.h"
#include "trelo/characters/ai.h"
#include "trelo/characters/character.h"
#include "trelo/class/labels.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"

namespace characters = trelo::characters;
using trelo::structure::path::Point;
using trelo::structure::path::Weights;

namespace {

class BenchEnemy : public characters::AI, public characters::Enemy {
 public:
  bool ConsumeStatus(characters::Label, double) override { return false; }
  std::shared_ptr<characters::Effected> GetEffected() override { return nullptr; }
  vorn::collision::SpacePtr FootCheck() override { return Character::FootCheck(); }
  characters::AI& GetAI() override { return *this; }
  void HitPatrolPoint() override {}
  void Look() override {}
  void ReactToPlayer() override {}
  void SetAlert() override { State = characters::AlertState; }
  void SetCaution() override { State = characters::CautionState; }
  void SetNormal() override { State = characters::PatrollingState; }
  void ShiftDelta() override { Character::ShiftDelta(); }

  vorn::event::CID id;
};

// A door's stand-in: an entity the foot's door handler triggers.
struct Door : vorn::event::Entity {
  vorn::event::CID Init() override { return vorn::event::NextID(shared_from_this()); }
};

std::shared_ptr<BenchEnemy> newEnemy(double x, double y, std::vector<Point> route,
                                     std::shared_ptr<const Weights> w) {
  auto e = std::make_shared<BenchEnemy>();
  e->id = e->Init();
  static_cast<characters::AI&>(*e) = characters::NewAI(e->id);
  e->SetPos(x, y);
  e->PatrolPoints = std::move(route);
  e->LevelWeights = std::move(w);
  e->State = characters::PatrollingState;
  return e;
}

void BM_EnterAI(benchmark::State& state) {
  vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
  freshScene(7);
  constexpr int kEnemies = 50;
  auto w = std::make_shared<Weights>(64, std::vector<std::int64_t>(64, 0));
  std::mt19937_64 rng(7);
  for (int i = 0; i < 40; ++i) {
    const auto x = static_cast<double>(rng() % 1000);
    const auto y = static_cast<double>(rng() % 1000);
    vorn::collision::Add(vorn::collision::NewLabeledSpace(x, y, 16, 16, trelo::class_::WallLabel));
  }
  std::vector<std::shared_ptr<BenchEnemy>> enemies;
  for (int i = 0; i < kEnemies; ++i) {
    const std::int64_t tx = 2 + i % 10 * 6;
    const std::int64_t ty = 2 + i / 10 * 12;
    enemies.push_back(newEnemy(static_cast<double>(tx * 16), static_cast<double>(ty * 16),
                               {{tx + 4, ty}, {tx + 4, ty + 6}, {tx, ty + 6}, {tx, ty}}, w));
    if (i % 2 == 0) {
      const auto door = std::make_shared<Door>()->Init();
      vorn::collision::Add(vorn::collision::NewFullSpace(static_cast<double>(tx * 16), 0, 16, 2000,
                                                         trelo::class_::DoorLabel, door));
      vorn::collision::Add(vorn::collision::NewLabeledSpace(static_cast<double>(tx * 16 + 8), 0, 16,
                                                            2000, trelo::class_::OilLabel));
    }
  }
  for (auto _ : state) {
    task::WaitGroup wg;
    wg.Add(kEnemies);
    for (auto& e : enemies) {
      task::Spawn([&wg, id = e->id] {
        characters::enterAI(id, {});
        wg.Done();
      });
    }
    wg.Wait();
  }
}

void BM_NewAStarFailing(benchmark::State& state) {
  vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
  freshScene(7);
  auto w = std::make_shared<Weights>(200, std::vector<std::int64_t>(200, 0));
  auto e = newEnemy(16 * 5, 16 * 5, {{10, 10}}, w);
  e->State = characters::AlertState;
  e->PlayerX = 16 * 250;
  e->PlayerY = 16 * 250;
  for (auto _ : state) {
    e->Path.clear();
    characters::NewAStar(*e);
    benchmark::DoNotOptimize(e->Path.data());
  }
}

}  // namespace

BENCHMARK(BM_EnterAI)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_NewAStarFailing)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
