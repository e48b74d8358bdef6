// The player: the character the keyboard and mouse steer.
//
// How a scene uses it
// -------------------
// Create, place and fill it on the scene's start task, before the logic loop
// runs:
//
//   auto p = player::NewPlayer();          // registers, binds the rappel
//   p->Place(startX, startY);              // the view is not moved yet
//   scenes::CopySlotsIn(*p);               // the carried equipment
//   ...                                    // the rest of the start
//   player::CentreView(*p);                // last: waits for the draw loop
//
// The draw loop takes view moves only once the scene's transition has
// played, so a start that centres the view first waits that long before
// doing the rest of its work.
//
// The new player slides down a rope from the insertion helicopter and then
// enters binding mode "Normal" by itself. The scene reads LevelComplete and
// Dead every frame (both atomic) and listens for the global "PlayerDead".
// At scene end it copies the slots back out (scenes::CopySlotsOut) and drops
// its reference; everything the player bound, drew and filed belongs to the
// scene and goes with it. The player's delayed calls (flash blindness, the
// wait before "PlayerDead") end with the scene and hold the player weakly,
// so none of them reaches the next scene.
//
// Binding modes: "Normal" (moving, firing, devices, hits), "InventoryOn"
// (the inventory screen is open: hits and statuses, no movement) and "Pause"
// (only the resume request). Switch modes with SetMode so that a pause
// resumes into the mode it began in. The inventory screen's handlers belong
// to the inventory module (characters/inventory), which installs them with
// SetInventoryHandler: scenes call inventory::InstallInventory.
//
// Locking: the player's record lock (characters/interfaces.h) guards the
// slots (Firearms, Knife, Grenades, Devices, Pickups), the inventory
// drawing and the binding mode; the flags and counters are atomic; the
// pickup handler also takes pickupLock. Never hold the record lock across a
// channel send, SetScreen, a firearm's Fire or a call into another entity.
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "task/shared_slot.h"
#include "trelo/characters/character.h"
#include "trelo/effects/reactions.h"
#include "trelo/tools/devices/device.h"
#include "trelo/tools/firearms/firearm.h"
#include "trelo/tools/grenades/grenade.h"
#include "trelo/tools/tool.h"
#include "trelo/ui/ui.h"
#include "vorn/audio/channel.h"
#include "vorn/collision/reactions.h"
#include "vorn/event/bus.h"
#include "vorn/render/compound.h"
#include "vorn/render/primitives.h"
#include "vorn/render/renderable.h"
#include "vorn/render/sprite.h"

namespace trelo::characters::player {

using vorn::event::CID;

// Ammunition slots: index = ammunition label - 19; -1 means unlimited.
inline constexpr std::size_t AmmoSlots = 11;
inline constexpr std::int64_t AmmoLabelBase = 19;

// Item codes of "ItemUpdate".
inline constexpr std::int64_t DeviceItem = 7;
inline constexpr std::int64_t FirearmItem = 11;
inline constexpr std::int64_t KeycardItem = 35;

// Health the dying step sets; at or below it the player is dead.
inline constexpr std::int64_t DeadHealth = -100;
// The sight overlay: its size, its offset from the player and its layer.
inline constexpr std::int64_t SightWidth = 644;
inline constexpr std::int64_t SightHeight = 484;
inline constexpr double SightOffsetX = -322;
inline constexpr double SightOffsetY = -242;
inline constexpr std::int64_t SightLayer = 49990;
// The player's mass.
inline constexpr double PlayerMass = 64;

class Player : public Character, public Human, public effects::EffectConsumer {
 public:
  std::string Describe() const override { return "trelo::characters::player::Player " + String(); }

  // effects::EffectConsumer.
  bool ConsumeStatus(Label kind, double amount) override {
    return Human::ConsumeStatus(kind, amount);
  }
  double GetX() const override { return X(); }
  double GetY() const override { return Y(); }

  // Damageable (equipment.cpp).
  std::int64_t ApplyResistance(Label kind, std::int64_t amount) override;
  // Refused (true, nothing else) while Health is below 0. Otherwise the
  // body's hurt, "PlayerHurt" with the new health when it changed, the
  // stun gradient x 0.7 while asleep, and a hit sound (request 1 from 5
  // damage on, else 0), also when invulnerability absorbed the hit.
  bool Hurt(std::int64_t damage) override;
  // Adds amount (a MaxHealth above 0 caps it), then "PlayerHurt".
  void Heal(std::int64_t amount) override;

  // Fires the active firearm at angle (degrees, clockwise on screen from +x)
  // or refuses: during the cooldown nothing; without ammunition (or with a
  // kind outside the ammunition slots) the refusal sound; crawling with
  // anything but a pistol nothing.
  void FireGun(double angle);
  // Throws the current grenade toward (mx, my), world pixels; nothing
  // without a current grenade or charges.
  void ThrowGrenade(double mx, double my);
  // Copies of the current grenade's and the active firearm's icons; an
  // empty renderable when there is none.
  std::shared_ptr<vorn::render::Renderable> GetGrenadeIcon() const;
  std::shared_ptr<vorn::render::Renderable> GetFirearmIcon() const;
  // A new sprite of the held keycard; an empty renderable for none.
  std::shared_ptr<vorn::render::Renderable> GetKeycardRenderable() const;
  // Places the drawing and the position, moves the active device's display
  // and centres the view (waits until the draw loop takes it).
  void SetPosition(double x, double y);
  // SetPosition without the view: for a scene's start, which runs while the
  // draw loop is paused for the transition and would otherwise wait the
  // whole transition out before its remaining work. Such a start centres
  // the view (CentreView) as its last step.
  void Place(double x, double y);
  // Into firearm slot 0 ("ItemUpdate" 11), slot 1, or the first free pickup
  // slot; false with no room.
  bool AddFirearm(const tools::firearms::Firearm& f);
  // Into device slot 0 ("ItemUpdate" 7, then "DeviceBatteryChange"), slot 1
  // ("SubDeviceBatteryChange"), or the first free pickup slot; false with
  // no room.
  bool AddDevice(const tools::devices::Device& d);
  // Applies a pickup's bonus code with its payload; false leaves the pickup
  // lying.
  bool AddBonus(std::int64_t bonus, const std::any& payload);

  // Makes the named overlay mode current; other names change nothing.
  void SetSightRenderable(const std::string& mode);
  // The current overlay mode.
  std::string SightMode() const;

  // Picks the walking, crawling, standing or prone drawing for the state;
  // unforced, it leaves a drawing that may not be interrupted alone.
  void UpdateAnimation(bool force);
  // The current drawing's name.
  std::string Animation() const;
  // Shows the named drawing; an unknown name keeps the current one.
  void SetAnimation(const std::string& name);

  // Applies binding mode "Normal", "InventoryOn" or "Pause" to the player's
  // id and remembers it.
  void SetMode(const std::string& mode);
  // The mode last applied; empty during the rappel.
  std::string Mode() const;

  // Health, read and written by scenes, the console and every handler.
  std::int64_t Health() const { return GetHealth(); }

  // Set when the level is won; read by the game-level scene.
  std::atomic<bool> LevelComplete{false};
  // Set by the death panel's continue button.
  std::atomic<bool> Dead{false};

  std::atomic<bool> stopMovingX{false};
  std::atomic<bool> stopMovingY{false};
  std::atomic<bool> moving{false};
  std::atomic<bool> canMove{false};
  std::atomic<bool> aimMode{false};
  std::atomic<bool> invulnerable{false};
  std::atomic<bool> crawling{false};
  std::atomic<bool> pickupThisFrame{false};
  std::atomic<double> overlapX{0};
  std::atomic<double> overlapY{0};

  // The carried slots (guarded by the record lock).
  std::array<tools::grenades::Grenade, 4> Grenades;
  std::array<tools::firearms::Firearm, 2> Firearms;
  tools::firearms::Firearm Knife;
  std::array<tools::devices::Device, 2> Devices;
  std::array<std::shared_ptr<tools::Pickup>, 5> Pickups;
  // Ammunition counts; each cell may be watched by the heads-up display.
  std::array<tools::Count, AmmoSlots> Ammos;
  std::atomic<std::int64_t> CurGrenade{0};
  std::atomic<std::int64_t> shootCooldown{0};
  std::atomic<std::int64_t> Keycard{0};
  std::atomic<std::int64_t> rappelStep{0};

  // The open inventory screen (guarded by the record lock), kept by the
  // inventory module: every renderable it drew, in drawing order, and its
  // clickable boxes.
  std::vector<std::shared_ptr<vorn::render::Renderable>> inventory;
  std::vector<std::shared_ptr<ui::Uibox>> inventoryUI;
  // The scene whose layout the inventory screen takes ("gameLevel" or any
  // other; guarded by the record lock). Empty: the running scene's.
  std::string inventoryScene;
  // Whether the inventory screen is open (guarded by the record lock): set
  // when it is shown, cleared when it is hidden; a swap or drop handled
  // later redraws only while it is set.
  bool inventoryOpen = false;

  // The sight overlay, a compound of the five modes; made once, read only.
  std::shared_ptr<vorn::render::Compound> sight;
  // The animation compound (also the drawing R); made once, read only.
  std::shared_ptr<vorn::render::Compound> anim;

  // Plain channels: a request during the pause is dropped, none waits.
  // Null when a channel could not be made.
  std::shared_ptr<vorn::audio::SoundChannel> footSoundCh;
  std::shared_ptr<vorn::audio::SoundChannel> hitSoundCh;
  std::shared_ptr<vorn::audio::SoundChannel> outOfAmmoCh;
  std::shared_ptr<vorn::audio::SoundChannel> lockedDoorCh;

  // Serialises pickup handling.
  std::mutex pickupLock;

  // True once the dying step has begun, and once "PlayerDead" has been
  // scheduled: each happens once per player.
  std::atomic<bool> dyingStarted{false};
  std::atomic<bool> deathAnnounced{false};

  // Guarded by the record lock: the mode applied last, and the mode a
  // running pause began in (empty while not paused by this player).
  std::string mode_;
  std::string pausedFrom_;
};

using PlayerPtr = std::shared_ptr<Player>;

// The player registered under id, or null.
PlayerPtr playerOf(CID id);

// Builds a new player (see the header comment): registered, the body at
// (0, 16), health 100 of 100, mass 64, facing "RT", the drawing "rappeling"
// drawn at layer 48, the overlay "basic" drawn at layer 49990, the knife,
// empty carried slots, the rappel and a one-shot view centring bound.
PlayerPtr NewPlayer();

// The progress of pixel (x, y) of a w by h box for a lit disc of diameter
// sightRange around the box centre: (dx / r)^2 + (dy / r)^2 held to 1, with
// dx = |x - w div 2|, dy = |y - h div 2| and r = sightRange / 2.
vorn::render::progressFunction GetSightProgressFunc(double sightRange);

// A w by h sight box: GradientColorAt(start, end, progress) per pixel with
// the progress of GetSightProgressFunc(sightRange), built row by row.
std::shared_ptr<vorn::render::Sprite> SightBox(std::int64_t w, std::int64_t h,
                                               vorn::render::Color start, vorn::render::Color end,
                                               double sightRange);

// The animation map of the 43 drawings, with trigger ids set to id.
vorn::render::Compound::Map loadAnimationMap(CID id);

// The three binding modes, built once.
const vorn::event::BindingSet& playerBindingSet();
// The foot's reactions.
const vorn::collision::OnHitMap& playerCollisionBindings();

// The inventory screen's handlers, which the binding modes call by name:
// "showInventory" (Normal, "KeyUpI"), "hideInventory" (InventoryOn,
// "KeyUpI"), "playerSwapDevice", "playerSwapFirearm", "playerSwapGrenade",
// "playerSwapAmmo", "playerDropPickup", "playerDropActiveFirearm" and
// "playerDropActiveDevice". A handler not installed does nothing.
void SetInventoryHandler(const std::string& name, vorn::event::Bindable h);

// Frame control (control.cpp).
std::int64_t enter(CID id, const std::any& payload);
std::int64_t enterRappel(CID id, const std::any& payload);
std::int64_t triggerCrouch(CID id, const std::any& payload);
std::int64_t triggerKnife(CID id, const std::any& payload);
std::int64_t triggerDevice(CID id, const std::any& payload);
std::int64_t viewportUpdatePlayer(CID id, const std::any& payload);
std::int64_t playerCanMove(CID id, const std::any& payload);

// Event handlers (handlers.cpp).
std::int64_t onHitPlayer(CID id, const std::any& payload);
std::int64_t playerFragHit(CID id, const std::any& payload);
std::int64_t playerEMPHit(CID id, const std::any& payload);
std::int64_t playerFlashHit(CID id, const std::any& payload);
std::int64_t rationUsed(CID id, const std::any& payload);
std::int64_t projectorPlaced(CID id, const std::any& payload);
std::int64_t coverPlaced(CID id, const std::any& payload);
std::int64_t nvGogglesPlayer(CID id, const std::any& payload);
std::int64_t irGogglesPlayer(CID id, const std::any& payload);
std::int64_t fakeDeathPillUsed(CID id, const std::any& payload);
std::int64_t playerFakeDeadAnimation(CID id, const std::any& payload);
std::int64_t playerDeadAnimation(CID id, const std::any& payload);
std::int64_t playerAnimationEnd(CID id, const std::any& payload);
std::int64_t playerKeycardSet(CID id, const std::any& payload);
std::int64_t fireGrenade(CID id, const std::any& payload);
std::int64_t pausePlayer(CID id, const std::any& payload);

// Foot reactions (collide.cpp).
void SetStopXY(Player& p, const vorn::collision::SpacePtr& s);
void playerStop(const vorn::collision::SpacePtr& foot, const vorn::collision::SpacePtr& hit);
void playerAlert(const vorn::collision::SpacePtr& foot, const vorn::collision::SpacePtr& hit);
void playerOrbCollide(const vorn::collision::SpacePtr& foot, const vorn::collision::SpacePtr& hit);
void playerCollideCrawlspace(const vorn::collision::SpacePtr& foot,
                             const vorn::collision::SpacePtr& hit);
void playerCollideLevelEnd(std::int64_t self, std::int64_t other);
void playerCollidePickup(std::int64_t self, std::int64_t other);
void playerCollideDoor(std::int64_t self, std::int64_t other);

using trelo::characters::FacingFrom;
// The facing's angle in degrees: "RT" 0, "DN" 90, "LT" 180, "UP" 270, other 0.
double FacingAngle(const std::string& dir);
// The muzzle (and knife) offset for a facing, standing or crawling.
std::pair<double, double> MuzzleOffset(const std::string& dir, bool crawling);

// Centres the view on the player (through the installed screen function).
void CentreView(const Player& p);

// True from a long hold of I until the inventory module handles its
// release (and clears it).
extern std::atomic<bool> inventoryHeldOut;

// How the view is centred: vorn::SetScreen by default (which waits until
// the draw loop takes it); tests install a recorder. Null restores it.
using ScreenFunc = std::function<void(std::int64_t x, std::int64_t y)>;
void SetScreenFunc(ScreenFunc f);

// Pickup slot helpers: an empty pickup slot of its own, and an independent
// copy of a slot's item (a firearm or a device; others are shared).
std::shared_ptr<tools::Pickup> EmptyPickup();
std::shared_ptr<tools::Pickup> ClonePickup(const std::shared_ptr<tools::Pickup>& p);

}  // namespace trelo::characters::player
