/*
 * Draws the inventory screen and handles its clicks, swaps and drops. InstallInventory registers
 * the nine handlers once per process and records on the player which scene's layout to use.
 * showInventory and hideInventory set Player::inventoryOpen and draw or take down the screen under
 * the player's record lock. drawInventory files renderables in p.inventory and clickable boxes in
 * p.inventoryUI, and undrawInventory empties both. Swap and drop handlers change the slots under
 * that lock and redraw only while the screen is open. Dropped tools go through dropAt, which takes
 * the lock itself, so the drop handlers call it only after their own locked block ends.
 */
#include "trelo/characters/inventory/inventory.h"

#include <array>
#include <mutex>
#include <utility>
#include <vector>

#include "trelo/class/fonts.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/tools/firearms/panel.h"
#include "trelo/tools/grenades/grenade.h"
#include "trelo/ui/ui.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/primitives.h"
#include "vorn/scene.h"
#include "vorn/values.h"

namespace trelo::characters::inventory {

namespace render = vorn::render;
namespace event = vorn::event;
namespace firearms = tools::firearms;
namespace devices = tools::devices;
using render::Color;
using RPtr = std::shared_ptr<render::Renderable>;
using Fonts = std::vector<std::shared_ptr<render::Font>>;

namespace {

// Alpha 150 dims the scene under the screen without hiding it.
constexpr Color backdropColor = Color::RGBA(100, 100, 100, 150);
constexpr Color pickupPanelColor = Color::RGBA(140, 140, 140, 255);
constexpr Color droppedColor = Color::RGBA(10, 10, 10, 255);
// Layers rise from the backdrop (-1) through the pickup panel, the second panels and the title to
// the active panels (6).
constexpr std::int64_t backdropLayer = -1;
constexpr std::int64_t pickupPanelLayer = 1;
constexpr std::int64_t secondPanelLayer = 3;
constexpr std::int64_t titleLayer = 4;
constexpr std::int64_t activePanelLayer = 6;
// These counts bound the drawing loops and the payload checks in playerSwapGrenade and
// playerDropPickup.
constexpr std::size_t grenadeKinds = 4;
constexpr std::size_t pickupSlots = 5;

// Null when there is no font registry or no such font; callers must handle a null font.
std::shared_ptr<render::Font> font(const char* name) {
  const auto fonts = class_::Fonts();
  return fonts ? fonts->Get(name) : nullptr;
}

// The scene whose layout p's screen takes; record lock held.
std::string sceneOf(const Player& p) {
  // An empty inventoryScene (InstallInventory never given a name) falls back to the engine's
  // current scene.
  return p.inventoryScene.empty() ? vorn::CurrentScene.Load() : p.inventoryScene;
}

// A colour box at (x, y).
std::shared_ptr<render::Sprite> colorBoxAt(std::int64_t w, std::int64_t h, Color c, double x,
                                           double y) {
  auto b = render::NewColorBox(w, h, c);
  b->SetPos(x, y);
  return b;
}

// Drawn is a pair: renderables go to p.inventory and boxes to p.inventoryUI, so that
// undrawInventory can take both down later.
void keep(Player& p, tools::Drawn&& d) {
  for (auto& r : d.first) p.inventory.push_back(std::move(r));
  for (auto& b : d.second) p.inventoryUI.push_back(std::move(b));
}

void bindFirst(const tools::Drawn& d, event::Bindable h) {
  // A drawing with no boxes, or a null first box, gets no click handler.
  if (d.second.empty() || !d.second.front()) return;
  static_cast<const CID&>(*d.second.front()).Bind(std::move(h), "MouseReleaseOn");
}

// The redraw of an open screen; record lock held. A closed screen stays
// closed: the handler that calls this may run after the screen was hidden.
void redraw(Player& p) {
  // Undrawing before drawing keeps the boxes to those of one drawing, never two.
  if (!p.inventoryOpen) return;
  undrawInventory(p);
  drawInventory(p);
}

std::vector<std::int64_t> charges(const Player& p) {
  // The active slot's charge comes first, then the second slot's, e.g. {2500, 10000}.
  return {p.Devices[0].Ammo, p.Devices[1].Ammo};
}

// The payload as an index below size, or null.
const std::int64_t* payloadIn(const std::any& payload, std::size_t size) {
  // The pointer form of any_cast gives null on a type mismatch instead of throwing. With size 4, a
  // payload of 2 passes, while 4, -1 or a std::string gives null.
  const auto* v = std::any_cast<std::int64_t>(&payload);
  if (v == nullptr || *v < 0 || *v >= static_cast<std::int64_t>(size)) return nullptr;
  return v;
}

std::shared_ptr<effects::Pickup> dropAt(Player& p, double rarity, std::any payload) {
  // The pickup lands at (x, y + 17) with bonus 11, and its payload is a copy of the tool.
  auto pickup = effects::NewPickup(p.X(), p.Y() + DropOffsetY, DropBonus, rarity,
                                   render::NewColorBox(16, 16, droppedColor));
  if (pickup) pickup->Payload = std::move(payload);
  // The lock is taken only for the redraw, so callers must not hold it.
  std::lock_guard g(*p.Lock());
  redraw(p);
  return pickup;
}

}  // namespace

void InstallInventory(const PlayerPtr& p, const std::string& sceneName) {
  // Later calls skip the registration and only set the scene.
  static std::once_flag once;
  std::call_once(once, [] {
    const std::pair<const char*, event::Bindable> handlers[] = {
        {"showInventory", showInventory},
        {"hideInventory", hideInventory},
        {"playerSwapDevice", playerSwapDevice},
        {"playerSwapFirearm", playerSwapFirearm},
        {"playerSwapGrenade", playerSwapGrenade},
        {"playerSwapAmmo", playerSwapAmmo},
        {"playerDropPickup", playerDropPickup},
        {"playerDropActiveFirearm", playerDropActiveFirearm},
        {"playerDropActiveDevice", playerDropActiveDevice},
    };
    for (const auto& [name, h] : handlers) player::SetInventoryHandler(name, h);
  });
  // A null player only installs the handlers.
  if (!p) return;
  std::lock_guard g(*p->Lock());
  p->inventoryScene = sceneName;
}

void drawInventory(Player& p) {
  // Only "gameLevel" gets the level layout; every other scene gets the hub layout.
  const bool level = sceneOf(p) == "gameLevel";
  const auto def = font("def");
  const Fonts black = {font("black")};
  const Fonts blackGreen = {font("black"), font("green")};

  // 1: the backdrop, drawn last.
  auto backdrop = colorBoxAt(vorn::ScreenWidth, vorn::ScreenHeight, backdropColor, 0, 0);
  // 2: devices.
  const double dx = level ? LevelDeviceX : HubDeviceX;
  const double dy = level ? LevelDeviceY : HubDeviceY;
  // The active slot is drawn with BindRender and the second slot with ActiveRender, offset (20,
  // -20). In the hub the active device lies at (418, 279) and the second at (438, 259).
  keep(p, p.Devices[0].BindRender(dx, dy, activePanelLayer, black));
  keep(p,
       p.Devices[1].ActiveRender(dx + SecondPanelDX, dy + SecondPanelDY, secondPanelLayer, black));
  // 3: firearms.
  keep(p, p.Firearms[0].BindRender(FirearmX, FirearmY, activePanelLayer, blackGreen));
  keep(p, p.Firearms[1].ActiveRender(FirearmX + SecondPanelDX, FirearmY + SecondPanelDY,
                                     secondPanelLayer, blackGreen));
  // 4: pickup slots, each droppable with the right button.
  for (std::size_t j = 0; j < pickupSlots; ++j) {
    auto& slot = p.Pickups[j];
    // Empty slots are filled with an empty pickup, so every row draws and gets a drop box; the
    // fill stays in p.Pickups.
    if (!slot) slot = player::EmptyPickup();
    const double jd = static_cast<double>(j);
    // Level rows sit at y = 40 + 60j (40, 100, …, 280) and are drawn inactive with no fonts. Hub
    // rows sit at y = 52 + 72j (52, …, 340).
    auto drawn = level ? slot->InactiveRender(30, 40 + 60 * jd, secondPanelLayer, {})
                       : slot->ActiveRender(30, 52 + 72 * jd, secondPanelLayer, blackGreen);
    bindFirst(drawn, dropWeaponBind(static_cast<std::int64_t>(j)));
    keep(p, std::move(drawn));
  }
  // 5, 6: the pickup column's panel and title.
  auto panel = colorBoxAt(level ? 62 : 170, level ? 320 : 382, pickupPanelColor, 15, 10);
  ui::StaticDraw(panel, pickupPanelLayer);
  p.inventory.push_back(panel);
  // Without the "def" font the title is simply left out.
  if (def) {
    RPtr title = def->NewStrText("Pickups", 24, 24);
    ui::StaticDraw(title, titleLayer);
    p.inventory.push_back(std::move(title));
  }
  // 7: grenades, each chosen by a click.
  for (std::size_t i = 0; i < grenadeKinds; ++i) {
    auto drawn =
        p.Grenades[i].InactiveRender(def, 428 + 40 * static_cast<double>(i), 429, secondPanelLayer);
    bindFirst(drawn, setGrenade(static_cast<std::int64_t>(i)));
    keep(p, std::move(drawn));
  }
  // 8: the ammunition strip.
  std::array<std::int64_t, player::AmmoSlots> counts{};
  // The atomic counts are loaded one by one into a snapshot for the strip.
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = p.Ammos[i].Load();
  keep(p, firearms::RenderAmmo(def, counts, 280, 10));
  // 9, 10.
  p.inventory.push_back(backdrop);
  ui::StaticDraw(backdrop, backdropLayer);
}

void undrawInventory(Player& p) {
  for (const auto& r : p.inventory) {
    if (r) r->UnDraw();
  }
  for (const auto& b : p.inventoryUI) {
    if (!b) continue;
    // The box's mouse space is removed first, so that later releases can no longer reach it.
    if (b->Space) vorn::mouse::Remove(b->Space);
    b->Destroy();
  }
  // Clearing the lists makes a second undraw do nothing.
  p.inventory.clear();
  p.inventoryUI.clear();
}

std::int64_t showInventory(CID id, const std::any&) {
  auto p = player::playerOf(id);
  if (!p) return event::ResultKeep;
  // A long hold showed the heads-up icons: its release only hides them.
  if (player::inventoryHeldOut.exchange(false)) {
    event::Trigger("InventoryReleased");
    return event::ResultKeep;
  }
  event::Trigger("HideUI", true);
  {
    std::lock_guard g(*p->Lock());
    undrawInventory(*p);
    // The flag is set under the same lock as the drawing, so a concurrent redraw sees either no
    // screen or this one.
    p->inventoryOpen = true;
    drawInventory(*p);
  }
  // The binding mode and the animation pause are handled outside the lock.
  p->SetMode("InventoryOn");
  if (p->anim) p->anim->Pause();
  return event::ResultKeep;
}

std::int64_t hideInventory(CID id, const std::any&) {
  auto p = player::playerOf(id);
  if (!p) return event::ResultKeep;
  p->SetMode("Normal");
  {
    std::lock_guard g(*p->Lock());
    // The flag is cleared before the undraw, so a handler waiting on the lock finds the screen
    // closed and draws nothing.
    p->inventoryOpen = false;
    undrawInventory(*p);
  }
  event::Trigger("HideUI", false);
  if (p->anim) p->anim->Unpause();
  return event::ResultKeep;
}

std::int64_t playerSwapDevice(CID id, const std::any&) {
  auto p = player::playerOf(id);
  if (!p) return event::ResultKeep;
  std::lock_guard g(*p->Lock());
  // With an empty second slot nothing is swapped and no DeviceSwap is triggered.
  if (p->Devices[1].IsNil()) return event::ResultKeep;
  // A device switched on goes off before it leaves the active slot.
  if (p->Devices[0].Active) p->Devices[0].Deactivate();
  std::swap(p->Devices[0], p->Devices[1]);
  // The charges are read after the swap, still under the lock.
  event::Trigger("DeviceSwap", charges(*p));
  redraw(*p);
  return event::ResultKeep;
}

std::int64_t playerSwapFirearm(CID id, const std::any&) {
  auto p = player::playerOf(id);
  if (!p) return event::ResultKeep;
  {
    std::lock_guard g(*p->Lock());
    std::swap(p->Firearms[0], p->Firearms[1]);
    redraw(*p);
  }
  // This is triggered after the lock is released.
  event::Trigger("EquipmentChange");
  return event::ResultKeep;
}

std::int64_t playerSwapGrenade(CID id, const std::any& payload) {
  auto p = player::playerOf(id);
  const auto* i = payloadIn(payload, grenadeKinds);
  if (!p || i == nullptr) return event::ResultKeep;
  // CurGrenade is atomic, so no lock is taken; the screen is not redrawn.
  p->CurGrenade.store(*i);
  event::Trigger("GrenadeUpdate", p->GetGrenadeIcon());
  event::Trigger("EquipmentChange");
  return event::ResultKeep;
}

std::int64_t playerSwapAmmo(CID id, const std::any& payload) {
  auto p = player::playerOf(id);
  // Only the payload's type is checked; the label goes straight to the active firearm.
  const auto* kind = std::any_cast<std::int64_t>(&payload);
  if (!p || kind == nullptr) return event::ResultKeep;
  {
    std::lock_guard g(*p->Lock());
    p->Firearms[0].AmmoType = *kind;
  }
  event::Trigger("EquipmentChange");
  return event::ResultKeep;
}

std::int64_t playerDropPickup(CID id, const std::any& payload) {
  auto p = player::playerOf(id);
  const auto* j = payloadIn(payload, pickupSlots);
  if (!p || j == nullptr) return event::ResultKeep;
  std::shared_ptr<tools::Pickup> old;
  {
    std::lock_guard g(*p->Lock());
    auto& slot = p->Pickups[static_cast<std::size_t>(*j)];
    // A null or nil slot drops nothing and is left as it is.
    if (!slot || slot->IsNil()) return event::ResultKeep;
    // The slot is refilled with an empty pickup, and the old item is kept for the drop, which must
    // run unlocked.
    old = std::exchange(slot, player::EmptyPickup());
  }
  playerDropTool(*p, old);
  return event::ResultKeep;
}

std::int64_t playerDropActiveFirearm(CID id, const std::any&) {
  auto p = player::playerOf(id);
  if (!p) return event::ResultKeep;
  firearms::Firearm old;
  {
    std::lock_guard g(*p->Lock());
    // Dropping the active firearm works only in "levelSelect".
    if (sceneOf(*p) != "levelSelect" || p->Firearms[0].IsNil()) return event::ResultKeep;
    old = p->Firearms[0];
    // The second firearm moves up and the second slot becomes empty, e.g. Rifle/Pistol becomes
    // Pistol/none.
    p->Firearms[0] = p->Firearms[1];
    p->Firearms[1] = firearms::NoFirearm();
  }
  playerDropTool(*p, old);
  return event::ResultKeep;
}

std::int64_t playerDropActiveDevice(CID id, const std::any&) {
  auto p = player::playerOf(id);
  if (!p) return event::ResultKeep;
  devices::Device old;
  {
    std::lock_guard g(*p->Lock());
    if (sceneOf(*p) != "levelSelect" || p->Devices[0].IsNil()) return event::ResultKeep;
    if (p->Devices[0].Active) p->Devices[0].Deactivate();
    old = p->Devices[0];
    p->Devices[0] = p->Devices[1];
    p->Devices[1] = devices::NoDevice();
    // The new charges are triggered, e.g. {2500, 0} once the second slot is emptied.
    event::Trigger("DeviceSwap", charges(*p));
  }
  playerDropTool(*p, old);
  return event::ResultKeep;
}

double DropRarity(const firearms::Firearm& f) {
  return firearms::Quality(f);
}

std::shared_ptr<effects::Pickup> playerDropTool(Player& p, const firearms::Firearm& f) {
  return dropAt(p, DropRarity(f), f);
}

std::shared_ptr<effects::Pickup> playerDropTool(Player& p, const devices::Device& d) {
  // NoGlitter gives dropped devices no shine.
  return dropAt(p, effects::NoGlitter, d);
}

std::shared_ptr<effects::Pickup> playerDropTool(Player& p,
                                                const std::shared_ptr<tools::Pickup>& item) {
  if (!item || item->IsNil()) return nullptr;
  // A firearm is tried first, then a device; any other pickup kind drops nothing and returns null.
  if (auto f = std::dynamic_pointer_cast<firearms::Firearm>(item)) return playerDropTool(p, *f);
  if (auto d = std::dynamic_pointer_cast<devices::Device>(item)) return playerDropTool(p, *d);
  return nullptr;
}

event::Bindable setGrenade(std::int64_t i) {
  return [i](CID, const std::any&) -> std::int64_t {
    // The grenade is not set here: i goes on as the payload of a global PlayerSwapGrenade event,
    // whatever the button.
    event::Trigger("PlayerSwapGrenade", i);
    return event::ResultKeep;
  };
}

event::Bindable dropWeaponBind(std::int64_t j) {
  return [j](CID, const std::any& payload) -> std::int64_t {
    // The release that reached this box; the last mouse event may already
    // be a later one when the handler runs.
    const auto* e = std::any_cast<vorn::mouse::Event>(&payload);
    // When the payload is not a mouse event, the last mouse event's button is used instead.
    const std::string button = e != nullptr ? e->Button : vorn::mouse::LastMouseEvent().Button;
    // Left releases do nothing; a right release asks to drop slot j.
    if (button == "RightMouse") event::Trigger("PlayerDropPickup", j);
    return event::ResultKeep;
  };
}

}  // namespace trelo::characters::inventory
