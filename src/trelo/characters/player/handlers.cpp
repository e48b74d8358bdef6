// The player's event handlers: hits, devices, keycards, grenades, pause and
// the ends of its animations (with the dying and fake-death sequences).
#include <chrono>
#include <iostream>

#include "trelo/characters/player/player.h"
#include "trelo/characters/player/props.h"
#include "trelo/class/labels.h"
#include "trelo/effects/destructible.h"
#include "trelo/effects/recipes.h"
#include "trelo/stat/stat.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/loader.h"
#include "vorn/scene.h"
#include "vorn/window.h"

namespace trelo::characters::player {

namespace event = vorn::event;

namespace {

constexpr auto flashBlindness = std::chrono::seconds(8);
constexpr auto deathNotice = std::chrono::seconds(2);
constexpr std::int64_t rationHeal = 10;
constexpr std::int64_t fragDamage = 5;

// Runs f on the player after d, unless the scene ended first: the call is
// cancelled by the scene's end, holds the player weakly, and does nothing
// once the player's id names another entity (a later scene's).
void afterOnPlayer(const PlayerPtr& p, std::chrono::milliseconds d,
                   std::function<void(Player&)> f) {
  StartDelay(d, [w = std::weak_ptr<Player>(p), id = CID(p->id), f = std::move(f)] {
    auto p = w.lock();
    if (!p || id.E() != p) return;
    f(*p);
  });
}

// Shows the dead pose and announces the death 2 s later, once per player.
void announceDeath(const PlayerPtr& p) {
  p->SetAnimation("dead");
  if (p->deathAnnounced.exchange(true)) return;
  afterOnPlayer(p, deathNotice, [](Player&) { event::Trigger("PlayerDead"); });
}

// The sight without goggles: the game level's own darkness, none elsewhere
// (the hub is lit).
std::string gogglesOffSight() {
  return vorn::CurrentScene.Load() == "gameLevel" ? "basic" : "empty";
}

// The sight after a flash: the night-vision goggles' if they are on, else
// the sight without goggles of the scene the flash ends in.
std::string restoredSight(Player& p) {
  {
    std::lock_guard g(*p.Lock());
    const auto& dev = p.Devices[0];
    if (dev.Name == "NV Goggles" && dev.Active) return "extended";
  }
  return gogglesOffSight();
}

std::int64_t gogglesPlayer(CID id, const std::any& payload, const char* onMode) {
  auto p = playerOf(id);
  const auto* on = std::any_cast<bool>(&payload);
  if (!p || on == nullptr) return event::ResultKeep;
  p->SetSightRenderable(*on ? std::string(onMode) : gogglesOffSight());
  return event::ResultKeep;
}

}  // namespace

std::int64_t onHitPlayer(CID id, const std::any& payload) {
  auto p = playerOf(id);
  const auto* hit = std::any_cast<effects::OnHitPayload>(&payload);
  if (!p || hit == nullptr || hit->size() != 2) return event::ResultKeep;
  p->Hurt(p->ApplyResistance((*hit)[0], (*hit)[1]));
  return event::ResultKeep;
}

std::int64_t playerFragHit(CID id, const std::any&) {
  if (auto p = playerOf(id)) p->Hurt(fragDamage);
  return event::ResultKeep;
}

std::int64_t playerEMPHit(CID, const std::any&) {
  event::Trigger("RadarDown");
  return event::ResultKeep;
}

std::int64_t playerFlashHit(CID id, const std::any&) {
  auto p = playerOf(id);
  if (!p) return event::ResultKeep;
  p->SetSightRenderable("flash");
  afterOnPlayer(p, flashBlindness, [](Player& p) { p.SetSightRenderable(restoredSight(p)); });
  return event::ResultKeep;
}

std::int64_t rationUsed(CID id, const std::any&) {
  auto p = playerOf(id);
  if (!p) return event::ResultKeep;
  std::int64_t h = 0;
  {
    std::lock_guard g(*p->Lock());
    h = p->Health() + rationHeal;
    p->SetHealth(h);
  }
  event::Trigger("PlayerHurt", h);
  return event::ResultKeep;
}

std::int64_t projectorPlaced(CID id, const std::any&) {
  auto p = playerOf(id);
  if (!p) return event::ResultKeep;
  const double side = p->GetDir() == "LT" ? -16 : 16;
  NewHologramProjector(p->X() + side, p->Y() - 16);
  return event::ResultKeep;
}

std::int64_t coverPlaced(CID id, const std::any&) {
  auto p = playerOf(id);
  if (!p) return event::ResultKeep;
  double x = p->X(), y = p->Y();
  const auto dir = p->GetDir();
  if (dir == "LT") x -= 16;
  if (dir == "RT") x += 16;
  if (dir == "UP") y -= 16;
  if (dir == "DN") y += 16;
  auto crate = effects::NewDestructible(x, y, 300, vorn::render::LoadSprite("16x16/crate.png"), 10,
                                        0.7, class_::CrateLabel, effects::ExplodeWood);
  if (crate && crate->Space) crate->Space->UpdateLabel(class_::CoverLabel);
  return event::ResultKeep;
}

std::int64_t nvGogglesPlayer(CID id, const std::any& payload) {
  return gogglesPlayer(id, payload, "extended");
}

std::int64_t irGogglesPlayer(CID id, const std::any& payload) {
  return gogglesPlayer(id, payload, "ir");
}

std::int64_t fakeDeathPillUsed(CID id, const std::any&) {
  auto p = playerOf(id);
  if (!p || !p->Space) return event::ResultKeep;
  p->Space->SetLabel(class_::WallLabel);
  p->SetAnimation("dying");
  id.Bind(playerFakeDeadAnimation, "AnimationEnd");
  (void)vorn::collision::UpdateSpace(p->X(), p->Y(), p->W, p->H, p->Space);
  return event::ResultKeep;
}

std::int64_t playerFakeDeadAnimation(CID id, const std::any&) {
  if (auto p = playerOf(id)) {
    p->SetAnimation("dead");
    std::cout << "Dead set" << std::endl;
  }
  return event::ResultUnbindSelf;
}

std::int64_t playerDeadAnimation(CID id, const std::any&) {
  if (auto p = playerOf(id)) announceDeath(p);
  return event::ResultUnbindSelf;
}

std::int64_t playerAnimationEnd(CID id, const std::any&) {
  auto p = playerOf(id);
  if (!p) return event::ResultKeep;
  const auto h = p->Health();
  if (h < 0) {
    // The dying step's own binding may have been dropped by a mode change
    // (a pause or the inventory while dying): the death still goes out,
    // also when a ration lifted the health above the marker meanwhile.
    if (p->dyingStarted.load()) announceDeath(p);
    return event::ResultKeep;
  }
  p->canMove.store(true);
  if (p->Delta.X() != 0 || p->Delta.Y() != 0) {
    p->SetDir(FacingFrom(p->MoveDir.X(), p->MoveDir.Y(), p->GetDir()));
    p->moving.store(true);
  } else {
    p->moving.store(false);
  }
  p->UpdateAnimation(true);
  return event::ResultKeep;
}

std::int64_t playerKeycardSet(CID id, const std::any& payload) {
  auto p = playerOf(id);
  const auto* k = std::any_cast<std::int64_t>(&payload);
  if (!p || k == nullptr) return event::ResultKeep;
  const auto old = p->Keycard.exchange(*k);
  event::Trigger("ItemUpdate", KeycardItem);
  if (old != *k) stat::Inc("KeycardSwitch");
  return event::ResultKeep;
}

std::int64_t fireGrenade(CID id, const std::any& payload) {
  auto p = playerOf(id);
  const auto* e = std::any_cast<vorn::mouse::Event>(&payload);
  if (!p || e == nullptr || p->Health() < 0) return event::ResultKeep;
  if (e->Button != "RightMouse" || !p->aimMode.load()) return event::ResultKeep;
  const auto view = vorn::ViewPos.Load();
  p->ThrowGrenade(static_cast<double>(e->X) + static_cast<double>(view.X),
                  static_cast<double>(e->Y) + static_cast<double>(view.Y));
  stat::Inc("GrenadeThrown");
  return event::ResultKeep;
}

std::int64_t pausePlayer(CID id, const std::any& payload) {
  auto p = playerOf(id);
  const auto* pausing = std::any_cast<bool>(&payload);
  if (!p || pausing == nullptr) return event::ResultKeep;
  std::string resumeTo;
  {
    std::lock_guard g(*p->Lock());
    if (*pausing) {
      if (!p->pausedFrom_.empty()) return event::ResultKeep;
      p->pausedFrom_ = p->mode_.empty() ? "Normal" : p->mode_;
    } else {
      // A resume this player never paused for changes nothing.
      if (p->pausedFrom_.empty()) return event::ResultKeep;
      resumeTo = std::exchange(p->pausedFrom_, {});
    }
  }
  if (*pausing) {
    p->SetMode("Pause");
    if (p->anim) p->anim->Pause();
  } else {
    p->SetMode(resumeTo);
    if (p->anim) p->anim->Unpause();
  }
  return event::ResultKeep;
}

}  // namespace trelo::characters::player
