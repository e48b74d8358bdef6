/*
 * Runs the enemies' state machine once per frame. enterAI reads the stun and sleep flags, and
 * runAction dispatches on State to the wait, patrol, wander, alarm, flee, sweep and heal steps. It
 * then moves the enemy; a blocked foot makes it step back and applies blockedByState. NewAStar
 * picks a target by state and writes NextPath, or Path when that is empty, and enterAI adopts
 * NextPath at the frame's end. patrolState and wanderState share switchCountdown to swap between
 * patrolling and wandering, and the alert handlers change mode under the record lock.
 */
#include "trelo/characters/ai.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

#include "trelo/class/labels.h"
#include "trelo/effects/reactions.h"
#include "trelo/stat/stat.h"
#include "trelo/structure/path/astar.h"
#include "trelo/structure/path/nodes.h"
#include "vorn/alg/numeric.h"
#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"

namespace trelo::characters {

namespace {

namespace path = structure::path;
using vorn::alg::TruncToInt64;

// D ± R: D + trunc(R × (2r − 1)).
std::int64_t spread(std::int64_t d, double r) {
  // Truncation is toward zero: d 100, R 20, draw 0.75 gives 100 + trunc(10) = 110; draw 0.1 gives
  // 100 + trunc(−16) = 84.
  return d + TruncToInt64(r * (2 * vorn::alg::Uniform() - 1));
}

void advancePatrolNode(AI& ai) {
  const auto n = static_cast<std::int64_t>(ai.PatrolPoints.size());
  // Wraps to the route's start (with 3 points, node 2 becomes 0); with no points the index is left
  // alone, so there is no modulo by zero.
  if (n > 0) ai.NextPatrolNode = (ai.NextPatrolNode + 1) % n;
}

std::int64_t flipped(std::int64_t s) {
  // Every state other than patrolling maps to patrolling, so the two alternate.
  return s == PatrollingState ? WanderingState : PatrollingState;
}

bool footOnSupply(const AI& ai) {
  if (!ai.FootSpace) return false;
  return vorn::collision::DefTree()->HitLabel(ai.FootSpace->GetSpace(), class_::SupplyLabel) !=
         nullptr;
}

// The wait countdown; true when it ran out (the frame ends).
bool waitCountdown(AI& ai) {
  // The decrement comes first, so WaitTime 3 runs out on the fourth call, at −1.
  ai.WaitTime -= 1;
  vorn::dlog::Warn("WaitTime", ai.WaitTime);
  if (ai.WaitTime < 0) {
    ai.State = ai.AfterWaitState;
    return true;
  }
  return false;
}

bool onLevel(Point p, const Weights& w) {
  // Weights are [x][y], so Y is checked against column X's length, and only after X is known to be
  // in range.
  return p.X >= 0 && p.Y >= 0 && p.X < static_cast<std::int64_t>(w.size()) &&
         p.Y < static_cast<std::int64_t>(w[static_cast<std::size_t>(p.X)].size());
}

std::atomic<StateAction>& sweepAction() {
  // Atomic, so SetSweepAction and the frame handler can store and load it from different threads;
  // null means no action.
  static std::atomic<StateAction> f{nullptr};
  return f;
}

Enemy* enemyOf(const std::shared_ptr<vorn::event::Entity>& e) {
  return dynamic_cast<Enemy*>(e.get());
}

// The state's action; false when the frame ends here.
bool runAction(Enemy& en, AI& ai) {
  const auto lock = ai.Lock();
  std::unique_lock g(*lock);
  // Patrol and wander do nothing without a route but still return true, so the enemy looks, moves
  // and collides this frame.
  const bool hasRoute = !ai.PatrolPoints.empty();
  switch (ai.State.load()) {
    case IdleState:
      return false;
    case WaitState:
      // While the countdown runs, the frame goes on; the frame in which it runs out ends here.
      return !waitCountdown(ai);
    case PatrollingState:
    case AlertState:
      if (hasRoute) patrolState(en);
      return true;
    case WanderingState:
    case CautionState:
      if (hasRoute) wanderState(ai);
      return true;
    case AlarmState: {
      // Announces the search point and moves straight to EngageState, so this fires on one frame
      // only.
      vorn::event::Trigger("Alert", std::vector<double>{ai.PlayerX, ai.PlayerY});
      stat::Inc("AlertTriggered");
      ai.State = EngageState;
      g.unlock();
      en.ReactToPlayer();
      return true;
    }
    case EngageState:
      g.unlock();
      en.ReactToPlayer();
      return true;
    case FleeState:
      // Reaching a supply clears FleePoint, so a later flee asks for a new one, and starts up to
      // 200 frames of healing.
      if (footOnSupply(ai)) {
        ai.FleePoint = Point{};
        ai.State = HealState;
        ai.WaitTime = 200;
      }
      if (hasRoute) patrolState(en);
      return true;
    case SweepState:
      if (const auto f = sweepAction().load()) (void)f(en);
      return true;
    case HealState:
      // Stepping off the supply returns to patrolling, but the countdown still runs, and when it
      // runs out AfterWaitState replaces that state.
      if (footOnSupply(ai)) {
        ai.Heal(1);
      } else {
        ai.State = PatrollingState;
      }
      return !waitCountdown(ai);
    default:
      // Reserved, blinded and unknown values go on to sight and movement.
      return true;
  }
}

// The blocked frame's state rules (record lock held).
void blockedByState(Enemy& en, AI& ai) {
  switch (ai.State.load()) {
    case PatrollingState: {
      // before counts blocked frames from 0: the fifth moves on to the next patrol point and asks
      // for a path; the tenth gives up, wanders for a quarter of DefSwitchTime and restarts the
      // count.
      const auto before = ai.framesStopped++;
      if (before == 4) {
        advancePatrolNode(ai);
        NewAStar(ai);
      } else if (before == 9) {
        ai.State = WanderingState;
        ai.SwitchTime = ai.DefSwitchTime / 4;
        ai.framesStopped = 0;
      }
      break;
    }
    case WanderingState:
    case CautionState:
      // This ends the current leg, so the next wanderState goes on to the pause or a new
      // direction.
      ai.WanderTime = 0;
      break;
    case AlertState: {
      // Alert gives up sooner: SetCaution and a new path on the third blocked frame, CautionState
      // on the sixth.
      const auto before = ai.framesStopped++;
      if (before == 2) {
        en.SetCaution();
        NewAStar(ai);
      } else if (before == 5) {
        ai.State = CautionState;
        ai.SwitchTime = ai.DefSwitchTime / 4;
        ai.framesStopped = 0;
      }
      break;
    }
    default:
      break;
  }
}

// The switch countdown shared by both movement actions; true when it switched.
bool switchCountdown(AI& ai, bool spreadIt) {
  // A negative SwitchTime is never decremented, so −1 never switches. SwitchTime 2 reaches 0 after
  // two calls and switches on the third. AfterSwitchState then flips, so the next switch goes
  // back.
  if (ai.SwitchTime == 0) {
    ai.State = ai.AfterSwitchState;
    ai.SwitchTime = spreadIt ? spread(ai.DefSwitchTime, ai.SwitchTimeRand) : ai.DefSwitchTime;
    ai.AfterSwitchState = flipped(ai.AfterSwitchState);
    return true;
  }
  if (ai.SwitchTime > 0) ai.SwitchTime -= 1;
  return false;
}

}  // namespace

void SetSweepAction(StateAction f) {
  sweepAction().store(f);
}

AI NewAI(vorn::event::CID id) {
  AI ai = NewAIRecord(id);
  // The bound handlers reach the record through the entity's GetAI, not through this returned
  // copy.
  BindAI(id);
  return ai;
}

AI NewAIRecord(vorn::event::CID id) {
  AI ai;
  static_cast<Character&>(ai) = NewCharacter(id);
  ai.PlayerX = -1;
  ai.PlayerY = -1;
  ai.SwitchTime = -1;
  ai.DefSwitchTime = -1;
  ai.State = IdleState;
  ai.AfterWaitState = AlertState;
  ai.AfterSwitchState = WanderingState;
  ai.WanderVector = vorn::physics::NewVector(1, 0);
  // Door bindings are added only when NewCharacter gave the character a foot space.
  if (ai.FootSpace) {
    for (const auto& [label, handler] : aiCollisionBindings()) ai.FootSpace->Add(label, handler);
  }
  return ai;
}

void BindAI(vorn::event::CID id) {
  id.BindPriority(enterAI, "EnterFrame", 0);
  id.BindPriority(onHitHealthy, "onHit", 0);
  id.BindPriority(alert, "Alert", 0);
  id.BindPriority(alertOff, "AlertOff", 0);
  id.BindPriority(caution, "Caution", 0);
  id.BindPriority(stat::Bind("EnemyStunned", 1), "StunStart", 0);
}

void NewAStar(AI& ai) {
  const auto lock = ai.Lock();
  std::lock_guard g(*lock);
  // Pixels to tiles by dividing by 16 and truncating: (40.0, 17.5) becomes (2, 1).
  const Point self{TruncToInt64(ai.X() / 16), TruncToInt64(ai.Y() / 16)};
  // An enemy without a route (the noise handler may ask any enemy) aims at
  // its own tile instead of indexing an empty route.
  Point target = self;
  if (!ai.PatrolPoints.empty()) {
    const auto n = static_cast<std::int64_t>(ai.PatrolPoints.size());
    // The double modulo keeps a negative index in range: with 3 points, −1 gives ((−1 % 3) + 3) %
    // 3 = 2.
    target = ai.PatrolPoints[static_cast<std::size_t>(((ai.NextPatrolNode % n) + n) % n)];
  }
  if (ai.State == AlertState) {
    target = Point{TruncToInt64(ai.PlayerX / 16), TruncToInt64(ai.PlayerY / 16)};
  } else if (ai.State == FleeState) {
    // A flee whose supply is already set hands it to RemoveSupply and patrols toward the route
    // target; otherwise a random supply becomes the target, or the enemy patrols when none is
    // returned.
    if (ai.FleePoint != Point{}) {
      path::RemoveSupply(ai.FleePoint);
      ai.HasFled = true;
      ai.State = PatrollingState;
    } else {
      auto supply = path::RandomSupply();
      ai.HasFled = true;
      if (!supply) {
        ai.State = PatrollingState;
      } else {
        ai.FleePoint = *supply;
        target = ai.FleePoint;
      }
    }
  }
  // Cleared first, so without weights, or with a target off the level, the request yields an empty
  // path.
  ai.NextPath = {};
  if (ai.LevelWeights) {
    // Weights never bar a cell, so only a target off the level (a search
    // point heard beyond its edge) can fail: say so without searching the
    // whole level first.
    if (onLevel(target, *ai.LevelWeights)) {
      ai.NextPath = path::AStar(self, target, *ai.LevelWeights);
    } else {
      vorn::dlog::Error("No path!");
    }
  }
  if (ai.Path.empty()) {
    ai.Path = std::move(ai.NextPath);
    ai.NextPath = {};
  }
}

std::int64_t enterAI(vorn::event::CID id, const std::any&) {
  // Kept in a local so the entity stays held while the raw Enemy pointer taken from it is in use.
  const auto entity = id.E();
  auto* en = enemyOf(entity);
  if (en == nullptr) return 0;
  AI& ai = en->GetAI();
  const auto lock = ai.Lock();
  vorn::dlog::Info("State", ai.State.load());

  bool stunned = false;
  bool asleep = false;
  // The flags are copied under the effect lock, so that lock is not held for the rest of the
  // frame.
  if (auto eff = en->GetEffected()) {
    std::lock_guard g(*eff->Lock());
    stunned = eff->stunned;
    asleep = eff->slept;
  }
  // A stunned or sleeping enemy skips its state action but still looks and moves.
  if (!stunned && !asleep && !runAction(*en, ai)) return 0;

  en->Look();
  en->ShiftDelta();

  if (auto hit = en->FootCheck()) {
    {
      std::lock_guard g(*lock);
      // A count made negative by one free frame is restored, so a single free frame does not reset
      // it.
      if (ai.framesStopped < 0) ai.framesStopped = -ai.framesStopped;
      // Reversing the delta and shifting again steps the enemy back by the move it just made.
      ai.Delta.Scale(-1);
    }
    en->ShiftDelta();
    {
      std::lock_guard g(*lock);
      blockedByState(*en, ai);
    }
    if (auto still = en->FootCheck(); still && ai.FootSpace) {
      auto out = ai.FootSpace->GetSpace()->OverlapVector(*still);
      // Boxes that only touch at an edge give no direction to push along.
      if (out.Magnitude() > 0) {
        out.Normalize();
        ai.Delta.Add(out);
        en->ShiftDelta();
      }
    }
  } else {
    {
      std::lock_guard g(*lock);
      // A free frame negates the count, and a second free frame in a row sets it to 0. For
      // example, three blocked frames then one free frame gives −3; the next blocked frame
      // restores 3 and counting goes on.
      ai.framesStopped = ai.framesStopped < 0 ? 0 : -ai.framesStopped;
    }
    // The foot's handlers take the record lock themselves: wait without it.
    if (ai.FootSpace) (void)ai.FootSpace->RunOnHits();
  }

  std::lock_guard g(*lock);
  if (!ai.NextPath.empty()) {
    ai.Path = std::move(ai.NextPath);
    ai.NextPath = {};
  }
  // The environment's friction applies once, then is reset to 1 for the next frame.
  ai.ApplyFriction(ai.GetEnvFriction());
  ai.SetEnvFriction(1);
  return 0;
}

std::int64_t alert(vorn::event::CID id, const std::any& payload) {
  const auto* p = std::any_cast<std::vector<double>>(&payload);
  if (p == nullptr || p->size() != 2) return 0;
  const auto entity = id.E();
  auto* en = enemyOf(entity);
  if (en == nullptr) return 0;
  AI& ai = en->GetAI();
  const auto lock = ai.Lock();
  std::lock_guard g(*lock);
  const double x = (*p)[0];
  const double y = (*p)[1];
  // From (100, 100), the point (120, 110) is about 22.4 away and changes nothing, not even the
  // mode; (140, 100) is 40 away and is taken.
  if (std::hypot(ai.PlayerX - x, ai.PlayerY - y) <= 32) return 0;
  ai.PlayerX = x;
  ai.PlayerY = y;
  en->SetAlert();
  return 0;
}

std::int64_t caution(vorn::event::CID id, const std::any&) {
  const auto entity = id.E();
  if (auto* en = enemyOf(entity)) {
    const auto lock = en->GetAI().Lock();
    std::lock_guard g(*lock);
    en->SetCaution();
  }
  return 0;
}

std::int64_t alertOff(vorn::event::CID id, const std::any&) {
  const auto entity = id.E();
  if (auto* en = enemyOf(entity)) {
    const auto lock = en->GetAI().Lock();
    std::lock_guard g(*lock);
    en->SetNormal();
  }
  return 0;
}

void aiCollideDoor(const vorn::collision::SpacePtr& foot, const vorn::collision::SpacePtr& door) {
  // Built once; the lambda ignores its first id and triggers "onHit" on the second.
  static const auto onIDs = vorn::collision::OnIDs([](std::int64_t, std::int64_t doorID) {
    vorn::event::CID(doorID).Trigger("onHit", effects::OnHitPayload{class_::DoorOpenLabel, 0});
  });
  onIDs(foot, door);
}

const vorn::collision::OnHitMap& aiCollisionBindings() {
  static const vorn::collision::OnHitMap m = {{class_::DoorLabel, aiCollideDoor}};
  return m;
}

std::int64_t patrolState(Enemy& e) {
  AI& ai = e.GetAI();
  const auto lock = ai.Lock();
  std::lock_guard g(*lock);
  if (ai.Path.empty()) {
    // The request aims at the current node, and only then does the index move on to the next one.
    NewAStar(ai);
    advancePatrolNode(ai);
    return 0;
  }
  const Point step = ai.Path.back();
  const double sx = static_cast<double>(step.X * 16);
  const double sy = static_cast<double>(step.Y * 16);
  // Arrival is when the rounded position equals the tile's pixel (X 31.6 rounds to 32, tile 2);
  // the leftover fraction is shifted away so the enemy stands exactly on it.
  if (static_cast<double>(vorn::alg::RoundF64(ai.X())) == sx &&
      static_cast<double>(vorn::alg::RoundF64(ai.Y())) == sy) {
    ai.ShiftVector(vorn::physics::NewVector(sx - ai.X(), sy - ai.Y()));
    ai.Path.pop_back();
    if (ai.Path.empty()) {
      e.HitPatrolPoint();
      NewAStar(ai);
      advancePatrolNode(ai);
    }
    // A request that found no path leaves nothing to turn toward; the next
    // frame asks again.
    if (!ai.Path.empty()) patrolTurn(ai, ai.Path.back().X * 16, ai.Path.back().Y * 16);
  }
  // A nearly stopped enemy, which friction slows each frame, gets another kick toward its next
  // tile.
  if (!ai.Path.empty() && ai.Delta.Magnitude() < 0.2) {
    patrolTurn(ai, ai.Path.back().X * 16, ai.Path.back().Y * 16);
  }
  switchCountdown(ai, false);
  return 0;
}

void patrolTurn(AI& ai, std::int64_t px, std::int64_t py) {
  const auto lock = ai.Lock();
  std::lock_guard g(*lock);
  // Only the dominant axis keeps its speed, with the sign toward the target: Speed (2, 2) with the
  // target 10 left and 3 down gives a kick of (−2, 0).
  auto [vx, vy] = ai.Speed.GetPos();
  const double dx = static_cast<double>(px) - ai.X();
  const double dy = static_cast<double>(py) - ai.Y();
  if (std::abs(dx) > std::abs(dy)) {
    vy = 0;
    if (dx < 0) vx = -vx;
  } else {
    vx = 0;
    if (dy < 0) vy = -vy;
  }
  if (std::abs(vx) < 0.001) vx = 0;
  if (std::abs(vy) < 0.001) vy = 0;
  const auto [dx0, dy0] = ai.Delta.GetPos();
  auto v = vorn::physics::NewVector(vx, vy);
  ai.Delta.Add(v);
  ai.MoveDir = v;
  // Here the kick would overshoot, so the axis is set to the exact distance: dx0 0, dx −1.5, vx −2
  // gives a delta X of −1.5.
  if (std::abs(dx0 + dx) < std::abs(vx)) {
    ai.Delta.SetPos(dx, ai.Delta.GetPos().second);
    ai.MoveDir.SetPos(dx, ai.MoveDir.GetPos().second);
  }
  if (std::abs(dy0 + dy) < std::abs(vy)) {
    ai.Delta.SetPos(ai.Delta.GetPos().first, dy);
    ai.MoveDir.SetPos(ai.MoveDir.GetPos().first, dy);
  }
}

std::int64_t wanderState(AI& ai) {
  const auto lock = ai.Lock();
  std::lock_guard g(*lock);
  // Each new leg sets WaitTime to −1; when the leg ends, the pause length is drawn, counted down
  // to 0, and then a new leg starts.
  if (ai.WanderTime > 0) {
    ai.WanderTime -= 1;
    ai.Delta.Add(ai.WanderVector);
  } else if (ai.WaitTime > 0) {
    ai.WaitTime -= 1;
  } else if (ai.WaitTime < 0) {
    ai.WaitTime = spread(ai.DefWaitTime, ai.WaitTimeRand);
  } else {
    auto [vx, vy] = ai.Speed.GetPos();
    // 0 keeps Speed's X, 1 its Y, 2 the negated X, any other value the negated Y.
    switch (vorn::alg::Below(4)) {
      case 0:
        vy = 0;
        break;
      case 1:
        vx = 0;
        break;
      case 2:
        vx = -vx;
        vy = 0;
        break;
      default:
        vx = 0;
        vy = -vy;
        break;
    }
    auto v = vorn::physics::NewVector(vx, vy);
    ai.WanderVector = v;
    ai.Delta.Add(v);
    ai.MoveDir = v;
    ai.WaitTime = -1;
    ai.WanderTime = spread(ai.DefWanderTime, ai.WanderTimeRand);
  }
  // When the switch fires, a path is requested toward the new state's target.
  if (switchCountdown(ai, true)) NewAStar(ai);
  return 0;
}

}  // namespace trelo::characters
