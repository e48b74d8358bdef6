/*
 * Core character plumbing. A swappable delay hook ends invulnerability windows. Healthy keeps
 * health behind one mutex, held through a shared pointer that outlives the character. Character
 * moves its position and render under the record lock and refits its body and foot spaces in the
 * collision tree. NewCharacter fills a Moving record, places a foot space with reactive bindings
 * and binds push. NewHuman and the droid builders then attach an Effected status that shares the
 * character's lock. The event handlers look the entity up by id, cast it, act if the cast and
 * payload fit, and always return ResultKeep.
 */
#include "trelo/characters/character.h"

#include <cmath>
#include <span>
#include <utility>

#include "task/spawn.h"
#include "trelo/class/labels.h"
#include "trelo/effects/recipes.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/timing/timing.h"

namespace trelo::characters {

namespace {

// The hook is a function-local atomic shared pointer, so SetDelayFunc can swap it while StartDelay
// loads it on another task.
std::atomic<std::shared_ptr<const DelayFunc>>& delayFunc() {
  static std::atomic<std::shared_ptr<const DelayFunc>> f;
  return f;
}

// On overflow the sum clamps toward the sign of b. For example, INT64_MAX - 1 plus 5 gives
// INT64_MAX.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

// Subtracting a negative overflows upward, so a negative b clamps to INT64_MAX.
std::int64_t saturatingSub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? INT64_MAX : INT64_MIN;
}

}  // namespace

// A custom hook wins. Otherwise the wait runs in a spawned task, so the caller never blocks for d.
void StartDelay(std::chrono::milliseconds d, std::function<void()> f) {
  if (auto custom = delayFunc().load()) {
    (*custom)(d, std::move(f));
    return;
  }
  task::Spawn([d, f = std::move(f)] { vorn::timing::DoAfter(d, f); });
}

void SetDelayFunc(DelayFunc f) {
  // An empty function stores null, which restores the spawned-timer path.
  delayFunc().store(f ? std::make_shared<const DelayFunc>(std::move(f)) : nullptr);
}

// Healthy

Healthy::Healthy() : s_(std::make_shared<state>()) {}

// The copy gets its own state and mutex, so copies never share health afterwards.
Healthy::Healthy(const Healthy& o) : Damageable(o), s_(std::make_shared<state>()) {
  std::lock_guard g(o.s_->mu);
  s_->health = o.s_->health;
  s_->maxHealth = o.s_->maxHealth;
  s_->invulnMs = o.s_->invulnMs;
  s_->invulnerable = o.s_->invulnerable;
}

// The source is read under its lock, which is released before this object's lock is taken. No
// thread holds both mutexes, so two records assigned to each other at once cannot deadlock.
Healthy& Healthy::operator=(const Healthy& o) {
  if (this == &o) return *this;
  std::int64_t health = 0, maxHealth = 0, invulnMs = 0;
  bool invulnerable = false;
  {
    std::lock_guard g(o.s_->mu);
    health = o.s_->health;
    maxHealth = o.s_->maxHealth;
    invulnMs = o.s_->invulnMs;
    invulnerable = o.s_->invulnerable;
  }
  std::lock_guard g(s_->mu);
  s_->health = health;
  s_->maxHealth = maxHealth;
  s_->invulnMs = invulnMs;
  s_->invulnerable = invulnerable;
  return *this;
}

RecordLockPtr Healthy::Lock() const {
  // The returned pointer shares ownership of s_, so the mutex stays alive as long as the lock
  // pointer does.
  return RecordLockPtr(s_, &s_->mu);
}

// The base kind has no resistance and returns the amount unchanged.
std::int64_t Healthy::ApplyResistance(Label, std::int64_t amount) {
  return amount;
}

void Healthy::Heal(std::int64_t amount) {
  std::lock_guard g(s_->mu);
  s_->health = saturatingAdd(s_->health, amount);
  // A maxHealth of 0 or less means no cap. Health 5 with maximum 6, healed by 3, reaches 8 and is
  // cut to 6.
  if (s_->maxHealth > 0 && s_->health > s_->maxHealth) s_->health = s_->maxHealth;
}

// Returns true only when this hit took health to 0 or below. A hit inside a window changes nothing
// and returns false.
bool Healthy::Hurt(std::int64_t damage) {
  bool dead = false;
  std::int64_t ms = 0;
  {
    // The test and the start of the window are one step: of hits that come
    // together exactly one finds the character vulnerable.
    std::lock_guard g(s_->mu);
    if (s_->invulnerable) return false;
    s_->invulnerable = true;
    s_->health = saturatingSub(s_->health, damage);
    dead = s_->health <= 0;
    ms = s_->invulnMs;
  }
  // Only the window's own call clears the flag, so no older window can end
  // this one early.
  StartDelay(std::chrono::milliseconds(ms), [s = s_] {
    std::lock_guard g(s->mu);
    s->invulnerable = false;
  });
  return dead;
}

std::int64_t Healthy::GetHealth() const {
  std::lock_guard g(s_->mu);
  return s_->health;
}

// Unlike Heal, this sets the value as given, with no check against maxHealth.
void Healthy::SetHealth(std::int64_t h) {
  std::lock_guard g(s_->mu);
  s_->health = h;
}

std::int64_t Healthy::GetMaxHealth() const {
  std::lock_guard g(s_->mu);
  return s_->maxHealth;
}

void Healthy::SetMaxHealth(std::int64_t m) {
  std::lock_guard g(s_->mu);
  s_->maxHealth = m;
}

bool Healthy::IsInvulnerable() const {
  std::lock_guard g(s_->mu);
  return s_->invulnerable;
}

std::int64_t Healthy::GetInvulnMs() const {
  std::lock_guard g(s_->mu);
  return s_->invulnMs;
}

void Healthy::SetInvulnMs(std::int64_t ms) {
  std::lock_guard g(s_->mu);
  s_->invulnMs = ms;
}

// Character

Character::Character(const Character& o)
    : Damageable(o),
      vorn::entities::Moving(o),
      vorn::physics::Mass(o),
      effects::HasFriction(o),
      Healthy(o),
      effects::hasFriction(o),
      vorn::physics::Pushable(o),
      State(o.State.load()),
      FootSpace(o.FootSpace),
      MoveDir(o.MoveDir),
      dir_(o.GetDir()) {}

Character& Character::operator=(const Character& o) {
  if (this == &o) return *this;
  vorn::entities::Moving::operator=(o);
  vorn::physics::Mass::operator=(o);
  effects::HasFriction::operator=(o);
  Healthy::operator=(o);
  // State is atomic, so it is copied by loading and storing.
  State.store(o.State.load());
  FootSpace = o.FootSpace;
  MoveDir = o.MoveDir;
  SetDir(o.GetDir());
  return *this;
}

std::string Character::Describe() const {
  return "trelo::characters::Character " + Moving::String();
}

void Character::ShiftDelta() {
  ShiftVector(Delta);
}

void Character::ShiftDeltaPos() {
  ShiftVectorPos(Delta);
}

// The callees lock recordLock again while it is held here, so that lock must allow reentry.
void Character::ShiftVector(const vorn::physics::Vector& v) {
  std::lock_guard g(recordLock());
  ShiftVectorPos(v);
  ShiftVectorR(v);
}

void Character::ShiftVectorPos(const vorn::physics::Vector& v) {
  std::lock_guard g(recordLock());
  static_cast<vorn::physics::Vector&>(*this).Add(v);
  UpdateSpaces();
}

void Character::ShiftVectorR(const vorn::physics::Vector& v) {
  std::lock_guard g(recordLock());
  if (!R) return;
  R->ShiftX(v.X());
  R->ShiftY(v.Y());
  // The render layer follows the truncated Y plus 32. For example, Y 47.9 gives layer 79.
  R->SetLayer(vorn::alg::TruncToInt64(Y()) + 32);
}

void Character::SetPos(double x, double y) {
  std::lock_guard g(recordLock());
  Doodad::SetPos(x, y);
  UpdateSpaces();
}

void Character::UpdateSpaces() {
  std::lock_guard g(recordLock());
  const double x = X(), y = Y();
  // The body sits 16 pixels above the position at full W by H. The foot sits at (x + 1, y + 2)
  // with size W - 2 by H - 18. For a 16 by 32 character at (48, 48), that is body (48, 32, 16, 32)
  // and foot (49, 50, 14, 14).
  if (!FootSpace || !Space) {
    (void)vorn::collision::UpdateSpace(x, y - 16, W, H, Space);
    if (FootSpace) {
      (void)vorn::collision::UpdateSpace(x + 1, y + 2, W - 2, H - 18, FootSpace->GetSpace());
    }
    return;
  }
  // Body and foot in one change of the tree.
  const vorn::collision::Tree::Placement both[] = {
      {x, y - 16, W, H, Space}, {x + 1, y + 2, W - 2, H - 18, FootSpace->GetSpace()}};
  (void)vorn::collision::UpdateSpaces(both);
}

// Without a foot there is nothing to test, so no hit is reported.
vorn::collision::SpacePtr Character::FootCheck() const {
  if (!FootSpace) return nullptr;
  const auto& terrain = class_::BlockingTerrain;
  return vorn::collision::DefTree()->HitLabel(FootSpace->GetSpace(),
                                              std::span<const Label>(terrain));
}

std::string Character::GetDir() const {
  std::lock_guard g(recordLock());
  return dir_;
}

void Character::SetDir(std::string d) {
  std::lock_guard g(recordLock());
  dir_ = std::move(d);
}

namespace {

void fillCharacter(Character& c, vorn::event::CID id) {
  static_cast<vorn::entities::Moving&>(c) =
      vorn::entities::NewMoving(0, 0, 16, 32, nullptr, id, 0.85);
  c.Speed.SetPos(1, 1);
  c.SetDir("RT");
  c.SetInvulnMs(100);
  c.SetEnvFriction(1);
  c.MoveDir = vorn::physics::NewVector(0, 0);
  // The foot first goes to y + 4 with height H - 21 = 11. The next UpdateSpaces refits it to y + 2
  // with height 14.
  auto foot = vorn::collision::NewFullSpace(c.X() + 1, c.Y() + 4, c.W - 2, c.H - 21,
                                            class_::StandingFootLabel, id);
  vorn::collision::Add(foot);
  c.FootSpace = vorn::collision::NewReactiveSpace(foot, charCollisionBindings());
  id.Bind(effects::PushBinding, "push");
}

}  // namespace

// A nonzero id is used as given. With id 0, a shared Character is made so Init can issue the id,
// and a copy is returned. By Healthy's copy constructor, that copy has its own health record.
Character NewCharacter(vorn::event::CID id) {
  if (id != 0) {
    Character c;
    fillCharacter(c, id);
    return c;
  }
  auto c = std::make_shared<Character>();
  fillCharacter(*c, c->Init());
  return *c;
}

std::int64_t onHitHealthy(vorn::event::CID id, const std::any& payload) {
  const auto* hit = std::any_cast<effects::OnHitPayload>(&payload);
  // The payload must be an OnHitPayload of two entries, a label then an amount. Anything else is
  // ignored.
  if (hit == nullptr || hit->size() != 2) return vorn::event::ResultKeep;
  auto e = id.E();
  auto* d = dynamic_cast<Damageable*>(e.get());
  if (d == nullptr) return vorn::event::ResultKeep;
  // Resistance adjusts the amount first. Die runs only when Hurt reports that this hit killed.
  if (d->Hurt(d->ApplyResistance((*hit)[0], (*hit)[1]))) d->Die();
  return vorn::event::ResultKeep;
}

// Status layers

bool statusLayer::ConsumeStatus(Label kind, double amount) {
  // Without a status, nothing is consumed and false is returned.
  return Status ? Status->ConsumeStatus(kind, amount) : false;
}

Human NewHuman(vorn::render::Compound::Map animationMap, const std::string& startAnimation,
               Character& ch) {
  auto anim = vorn::render::NewCompound(startAnimation, std::move(animationMap));
  ch.R = anim;
  if (ch.FootSpace) {
    for (const auto& [label, handler] : humanoidCollisionBindings()) {
      ch.FootSpace->Add(label, handler);
    }
  }
  Human h;
  // The status shares the character's record lock, so status flags and health are guarded by the
  // same mutex.
  h.Status = std::make_shared<Effected>(std::move(anim), ch.id, ch.Lock());
  return h;
}

Droid NewDroid(std::shared_ptr<vorn::render::Compound> anim, vorn::event::CID id) {
  Droid d = NewDroidRecord(std::move(anim), id);
  BindDroid(id);
  return d;
}

Droid NewDroidRecord(std::shared_ptr<vorn::render::Compound> anim, vorn::event::CID id) {
  RecordLockPtr lock;
  const auto e = id.E();
  // Only a Healthy entity supplies a lock. Otherwise the status gets an empty lock pointer.
  if (auto* h = dynamic_cast<Healthy*>(e.get())) lock = h->Lock();
  Droid d;
  d.Status = std::make_shared<Effected>(std::move(anim), id, std::move(lock));
  return d;
}

void BindDroid(vorn::event::CID id) {
  // Both handlers run on the same EnterFrame event.
  id.Bind(droidEnter, "EnterFrame");
  id.Bind(effectedEnterFrame, "EnterFrame");
}

std::int64_t droidEnter(vorn::event::CID id, const std::any&) {
  auto e = id.E();
  auto* m = dynamic_cast<Mechanoid*>(e.get());
  if (m == nullptr) return vorn::event::ResultKeep;
  auto eff = m->GetEffected();
  if (!eff) return vorn::event::ResultKeep;
  bool treloed = false;
  {
    std::lock_guard g(*eff->Lock());
    treloed = eff->treloed;
  }
  // The flag is read under the status lock, and Heal runs after that lock is released. For a
  // Healthy droid, that lock is the same mutex Heal takes.
  if (treloed) m->Heal(1);
  return vorn::event::ResultKeep;
}

void WarmBlood::DrawOverlay() {
  if (overlay) ui::Draw(overlay, effects::OverDrawLayer);
}

void WarmBlood::UndrawOverlay() {
  if (overlay) overlay->UnDraw();
}

std::int64_t lightUpWarmBlood(vorn::event::CID id, const std::any& payload) {
  // Only a bool payload is handled: true draws the overlay on the over-draw layer, and false
  // removes it.
  const auto* on = std::any_cast<bool>(&payload);
  if (on == nullptr) return vorn::event::ResultKeep;
  auto e = id.E();
  auto* w = dynamic_cast<WarmBlooded*>(e.get());
  if (w == nullptr) return vorn::event::ResultKeep;
  if (*on) {
    w->DrawOverlay();
  } else {
    w->UndrawOverlay();
  }
  return vorn::event::ResultKeep;
}

const vorn::collision::OnHitMap& charCollisionBindings() {
  static const vorn::collision::OnHitMap m = {
      {class_::OilLabel, vorn::collision::OnIDs(effects::CollideFriction(0.2))},
  };
  return m;
}

const std::unordered_map<std::string, vorn::event::Bindable>& charBindings() {
  static const std::unordered_map<std::string, vorn::event::Bindable> m = {
      {"push", effects::PushBinding},
  };
  return m;
}

std::string FacingFrom(double mx, double my, const std::string& current) {
  // The larger axis decides, and ties go to the vertical branch. A move within 0.001 of zero keeps
  // the current facing: (0.5, -0.5) gives UP, while (0.0005, 0) returns current.
  if (std::abs(mx) > std::abs(my)) {
    if (mx < -0.001) return "LT";
    if (mx > 0.001) return "RT";
    return current;
  }
  if (my < -0.001) return "UP";
  if (my > 0.001) return "DN";
  return current;
}

}  // namespace trelo::characters
