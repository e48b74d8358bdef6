/*
 * Drives a roomba along walls one frame at a time, and builds and binds it. Each EnterFrame
 * reaches Step through roombaEnter. Under the record lock, Step reads the status, counts down a
 * stop, or moves the body by CornerDelta (probing toward the wall) or by Delta (driving). It reads
 * the touched labels through checkHits and turns both vectors with changeDirection. The players
 * touched are hurt, and the door and water reactions run, only after the lock is let go. The other
 * handlers change Speed, turningMode or the spark emitter under the same lock, and Die takes the
 * roomba out once.
 */
#include "trelo/characters/robots/roomba.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "trelo/characters/ai.h"
#include "trelo/characters/robots/common.h"
#include "trelo/characters/status.h"
#include "trelo/class/labels.h"
#include "trelo/effects/reactions.h"
#include "trelo/effects/recipes.h"
#include "trelo/stat/stat.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/collision/reactions.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/render/compound.h"

namespace trelo::characters::robots {

namespace {

using vorn::alg::TruncToInt64;

// Gives null for an entity of another type, and for a dropped one, since dynamic_cast of a null
// pointer is null; every handler below checks this before touching the roomba.
Roomba* roombaOf(const std::shared_ptr<vorn::event::Entity>& e) {
  return dynamic_cast<Roomba*>(e.get());
}

// A new spark emitter at the roomba's contact point (record lock held).
std::shared_ptr<vorn::render::particle::Source> newSparks(const Roomba& r) {
  // ContactPoint takes the record lock again. At (0, 0) with CornerDelta (0, -2) the emitter
  // starts at (8, 16), the middle of the body's top edge.
  const auto [x, y] = r.ContactPoint();
  return effects::Sparks(x, y)->Generate(ui::WorldStackLevel);
}

}  // namespace

std::int64_t Roomba::ApplyResistance(Label kind, std::int64_t amount) {
  return robotResistance(*this, X(), Y(), kind, amount,
                         {.Normal = 0.6, .Water = 2, .OilAndFire = 0.25});
}

void Roomba::Die() {
  // Hits that came together may each find the robot dead: it dies once.
  if (dead_.exchange(true)) return;
  // The id is copied while the entity still exists, so the unbinding and the drop below can still
  // name it.
  const vorn::event::CID self = *this;
  explodeRobot(X(), Y(), "Explosion_1.wav");
  {
    std::lock_guard g(recordLock());
    // The roomba is moved far off the field, and its body, picture and sparks are retired in the
    // same locked step, so no handler holding the lock sees it half removed.
    Xp()->store(-1000);
    Yp()->store(-1000);
    if (RSpace) (void)vorn::collision::Retire(RSpace->GetSpace());
    if (R) R->UnDraw();
    if (sparks) sparks->Stop();
  }
  // Bindings go before the drop, after which frames and hits no longer reach it.
  self.UnbindAll();
  vorn::event::DropEntity(self);
  stat::Inc("EnemyKilled");
}

void Roomba::ShiftX(double dx) {
  vorn::physics::Vector::ShiftX(dx);
}

// Both layers follow the new y. At y = 24 the picture goes to int(40) + 32 = 72 and the sparks to
// 24 + 48 = 72.
void Roomba::ShiftY(double dy) {
  std::lock_guard g(recordLock());
  vorn::physics::Vector::ShiftY(dy);
  const double y = Y();
  if (R) R->SetLayer(TruncToInt64(y + 16) + 32);
  if (sparks) sparks->SetLayer(TruncToInt64(y) + 48);
}

// ShiftY takes the lock again, so the same task re-enters it. The body is the lower square of the
// picture: at (56, 24) it is set to (56, 40).
void Roomba::ShiftPos(double dx, double dy) {
  std::lock_guard g(recordLock());
  ShiftX(dx);
  ShiftY(dy);
  if (RSpace) (void)vorn::collision::UpdateSpace(X(), Y() + 16, W, H, RSpace->GetSpace());
}

// The body's centre is (x + 8, y + 24). With CornerDelta (2, 0) the point is (x + 16, y + 24), the
// middle of the body's right side; at speed 3 it lies 4 pixels past that side.
std::pair<double, double> Roomba::ContactPoint() const {
  std::lock_guard g(recordLock());
  return {X() + 8 + 4 * CornerDelta.X(), Y() + 24 + 4 * CornerDelta.Y()};
}

// Every touched space is read. Any wall-like label sets wall, and each player space adds its id,
// so every player touched is hurt; crawling feet and other labels are ignored.
Roomba::hits Roomba::checkHits(std::vector<vorn::event::CID>& hurt) const {
  hits h;
  if (!RSpace) return h;
  for (const auto& s : vorn::collision::Hits(RSpace->GetSpace())) {
    switch (s->GetLabel()) {
      case class_::WallLabel:
      case class_::LevelExitLabel:
      case class_::StandingFootLabel:
      case class_::CrateLabel:
        h.wall = true;
        break;
      case class_::PlayerLabel:
        hurt.push_back(s->GetCID());
        h.player = true;
        break;
      default:
        break;
    }
  }
  return h;
}

void Roomba::Step() {
  std::vector<vorn::event::CID> hurt;
  bool runHits = false;
  {
    std::lock_guard g(recordLock());
    bool wet = false, halted = false;
    // Without a status record the roomba is neither wet nor halted.
    if (Status) {
      wet = Status->wet;
      halted = Status->stunned || Status->slept;
    }
    // A wet roomba leaves trelo at its position every frame, whether it moves or not.
    if (wet) {
      vorn::event::Trigger(
          "TilePlace",
          std::vector<std::int64_t>{class_::TreloLabel, TruncToInt64(X()), TruncToInt64(Y())});
    }
    // A stop counts down even while the roomba is stunned or asleep; being halted only blocks
    // moving.
    if (stopped > 0) {
      // On the last stop frame it alerts where it stands and reverses. Delta (2, 0) becomes (-2,
      // 0) and the turning sense flips, so it follows the walls the other way.
      if (stopped == 1) {
        vorn::event::Trigger("Alert", std::vector<double>{X(), Y()});
        clockwise = !clockwise;
        Delta.Scale(-1);
      }
      stopped -= 1;
      runHits = true;
    } else if (!halted) {
      bool probed = false;
      // The probe moves the body one CornerDelta toward the followed wall. Meeting the wall means
      // it is still there, so the probe is undone and the normal drive follows.
      if (turningMode) {
        ShiftVector(CornerDelta);
        const auto h = checkHits(hurt);
        if (h.wall) {
          consecutiveTurns = 0;
          ShiftPos(-CornerDelta.X(), -CornerDelta.Y());
        } else {
          // An outside corner: the roomba stays where the probe left it.
          consecutiveTurns += 1;
          // This turn goes against the inside-corner sense. With clockwise set, Delta (0, 2) and
          // CornerDelta (2, 0) become (2, 0) and (0, -2), rounding the corner.
          changeDirection(!clockwise, Delta, Speed);
          changeDirection(!clockwise, CornerDelta, Speed);
          if (h.player) stopped = RoombaStop;
          // The fourth outside turn in a row has gone all the way round without a wall, so
          // following ends and it drives straight on.
          if (consecutiveTurns > 3) {
            turningMode = false;
            consecutiveTurns = 0;
          }
          // This frame's move was the probe, so there is no drive, no spark move and no door or
          // water reaction.
          probed = true;
        }
      }
      if (!probed) {
        ShiftVector(Delta);
        const auto h = checkHits(hurt);
        if (h.player) {
          stopped = RoombaStop;
          // A player against a wall is bumped from beside the wall: the
          // roomba never waits inside one.
          if (h.wall) ShiftPos(-Delta.X(), -Delta.Y());
        } else {
          // At an inside corner it backs out and turns with clockwise. Delta (2, 0) becomes (0, 2)
          // and CornerDelta (0, -2) becomes (2, 0), so it drives down, probing toward the wall on
          // its right.
          if (h.wall) {
            ShiftPos(-Delta.X(), -Delta.Y());
            changeDirection(clockwise, Delta, Speed);
            changeDirection(clockwise, CornerDelta, Speed);
            turningMode = true;
          }
          // The emitter follows the contact point only on frames the roomba drove; on the frame
          // that starts a stop it stays put.
          if (sparks) {
            const auto [cx, cy] = ContactPoint();
            sparks->SetPos(cx, cy);
          }
          runHits = true;
        }
      }
    }
  }
  // Another character, and waits for other tasks: outside the lock.
  for (const auto id : hurt) {
    const auto e = id.E();
    if (auto* d = dynamic_cast<Damageable*>(e.get())) (void)d->Hurt(RoombaBump);
  }
  // Only doors and water have handlers: without either in touch there is
  // nothing to run, and the search for the touched spaces is spared.
  if (runHits && RSpace &&
      vorn::collision::HitLabel(RSpace->GetSpace(), class_::DoorLabel, class_::WaterLabel)) {
    (void)RSpace->RunOnHits();
  }
}

// Turns d a quarter turn by its first signed component, checked in the order x > 0, y > 0, x < 0,
// y < 0, taking the magnitudes from speed. With clockwise true, +x goes to +y, +y to -x, -x to -y
// and -y to +x. A zero d is left unchanged.
vorn::physics::Vector& changeDirection(bool clockwise, vorn::physics::Vector& d,
                                       const vorn::physics::Vector& speed) {
  const double x = d.X(), y = d.Y();
  const double sx = speed.X(), sy = speed.Y();
  double nx = x, ny = y;
  if (x > 0) {
    nx = 0;
    ny = clockwise ? sy : -sy;
  } else if (y > 0) {
    nx = clockwise ? -sx : sx;
    ny = 0;
  } else if (x < 0) {
    nx = 0;
    ny = clockwise ? -sy : sy;
  } else if (y < 0) {
    nx = clockwise ? sx : -sx;
    ny = 0;
  } else {
    return d;
  }
  d.SetPos(nx, ny);
  return d;
}

std::shared_ptr<Roomba> NewRoomba() {
  auto r = std::make_shared<Roomba>();
  const auto id = r->Init();
  static_cast<vorn::entities::Interactive&>(*r) =
      vorn::entities::NewInteractive(0, 0, 16, 16, nullptr, id, 0.5);

  vorn::render::Compound::Map m;
  m["slide"] = sheetAnimation(RoombaSheet, 10, 0, false);
  auto anim = vorn::render::NewCompound("slide", std::move(m));

  const auto lock = r->Lock();
  std::lock_guard g(*lock);
  auto body = vorn::collision::NewFullSpace(0, 0, 16, 16, class_::RoombaLabel, id);
  r->RSpace = vorn::collision::NewReactiveSpace(
      body, {{class_::DoorLabel, aiCollideDoor},
             {class_::WaterLabel, vorn::collision::OnIDs(roombaCollideWater)}});
  vorn::collision::Add(body);
  // The roomba starts driving right at 2 per frame, probing upward for a wall to follow.
  r->Speed = vorn::physics::NewVector(2, 2);
  r->Delta = vorn::physics::NewVector(2, 0);
  r->CornerDelta = vorn::physics::NewVector(0, -2);
  r->clockwise = true;
  r->turningMode = false;
  r->SetHealth(30);
  r->SetMaxHealth(30);
  r->SetMass(8);
  if (anim) {
    // The roomba's position is its picture's.
    static_cast<vorn::physics::Vector&>(*r) = anim->Vec();
    r->R = anim;
  }
  static_cast<Droid&>(*r) = NewDroidRecord(anim, id);
  // The emitter is made after the vectors and position are set, since its start point is taken
  // from them.
  r->sparks = newSparks(*r);
  if (anim) ui::Draw(anim, TruncToInt64(r->Y() + 16) + 32);

  // The roomba is whole: from here on frames and hits may reach it.
  BindDroid(id);
  id.Bind(roombaEnter, "EnterFrame");
  id.Bind(onHitHealthy, "onHit");
  id.Bind(roombaOil, "OilStart");
  id.Bind(roombaTreloOn, "TreloStart");
  id.Bind(roombaTreloOff, "TreloStop");
  id.Bind(roombaSparksOff, "SleepStart");
  id.Bind(roombaSparksOff, "StunStart");
  id.Bind(roombaSparksOn, "SleepStop");
  id.Bind(roombaSparksOn, "StunStop");
  id.Bind(effectFactorBindable(class_::BindLabel, 1.0), "EMPHit");
  id.Bind(effectFactorBindable(class_::FireLabel, 0.25), "FragHit");
  id.Bind(effectFactorBindable(class_::WaterLabel, 2.0), "WaterHit");
  id.Bind(effectFactorBindable(class_::FireLabel, 0.25), "FireHit");
  id.Bind(effectFactorBindable(class_::TreloLabel, 1.0), "TreloHit");
  id.Bind(effectFactorBindable(class_::OilLabel, 0.25), "OilHit");
  id.Bind(sparkLighting, "IRGoggles");
  return r;
}

std::int64_t roombaEnter(vorn::event::CID id, const std::any&) {
  const auto e = id.E();
  if (auto* r = roombaOf(e)) r->Step();
  return 0;
}

std::int64_t roombaOil(vorn::event::CID id, const std::any&) {
  const auto e = id.E();
  if (auto* r = roombaOf(e)) {
    const auto lock = r->Lock();
    std::lock_guard g(*lock);
    // Oil makes it lose the wall: it drives straight on by Delta until it next hits something.
    r->turningMode = false;
  }
  return 0;
}

std::int64_t roombaTreloOn(vorn::event::CID id, const std::any&) {
  const auto e = id.E();
  if (auto* r = roombaOf(e)) {
    const auto lock = r->Lock();
    std::lock_guard g(*lock);
    // Delta takes Speed only at a turn, so the faster speed shows from the next turn on.
    r->Speed.SetPos(3, 3);
  }
  return 0;
}

std::int64_t roombaTreloOff(vorn::event::CID id, const std::any&) {
  const auto e = id.E();
  if (auto* r = roombaOf(e)) {
    const auto lock = r->Lock();
    std::lock_guard g(*lock);
    r->Speed = vorn::physics::NewVector(2, 2);
  }
  return 0;
}

std::int64_t roombaSparksOff(vorn::event::CID id, const std::any&) {
  const auto e = id.E();
  if (auto* r = roombaOf(e)) {
    const auto lock = r->Lock();
    std::lock_guard g(*lock);
    if (r->sparks) {
      r->sparks->Stop();
      // The emitter is stopped and moved to the undrawn layer. SleepStop or StunStop makes a new
      // emitter rather than restarting this one.
      r->sparks->SetLayer(vorn::render::UndrawnLayer);
    }
  }
  return 0;
}

std::int64_t roombaSparksOn(vorn::event::CID id, const std::any&) {
  const auto e = id.E();
  if (auto* r = roombaOf(e)) {
    const auto lock = r->Lock();
    std::lock_guard g(*lock);
    // The old emitter stops before it is let go, so none runs on unseen.
    if (r->sparks) r->sparks->Stop();
    r->sparks = newSparks(*r);
  }
  return 0;
}

std::int64_t sparkLighting(vorn::event::CID id, const std::any& payload) {
  // A payload that is not a bool is ignored.
  const auto* on = std::any_cast<bool>(&payload);
  if (on == nullptr) return 0;
  const auto e = id.E();
  if (auto* r = roombaOf(e)) {
    const auto lock = r->Lock();
    std::lock_guard g(*lock);
    if (r->sparks) effects::OverDrawTrigger(*on, r->sparks->GetGenerator());
  }
  return 0;
}

void roombaCollideWater(std::int64_t roombaID, std::int64_t) {
  const auto e = vorn::event::CID(roombaID).E();
  auto* r = roombaOf(e);
  if (r == nullptr) return;
  std::puts("RoombaCollideWater");
  vorn::event::Trigger(
      "PlaceEffect",
      std::vector<std::int64_t>{TruncToInt64(r->X()), TruncToInt64(r->Y()), 8, class_::TreloLabel});
}

}  // namespace trelo::characters::robots
