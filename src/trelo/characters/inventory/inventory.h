// The inventory screen: a short press of I opens it over the paused player,
// another closes it. While it is open the player is in binding mode
// "InventoryOn" and the screen's clickable panels swap the active device,
// firearm, grenade or ammunition kind, or drop a device, a firearm or a
// pickup as a new pickup at the player's feet.
//
// How a scene uses it
// -------------------
// One call at the scene's start, after the player is made:
//
//   auto p = player::NewPlayer();
//   p->SetPosition(x, y);
//   scenes::CopySlotsIn(*p);
//   inventory::InstallInventory(p, "levelSelect");   // or "gameLevel"
//
// It installs the screen's handlers for the player's binding modes (once per
// process; later calls only refresh the scene) and gives the player the
// scene whose layout the screen takes: "gameLevel" has the level layout
// (device panel at (30, 419), a narrow pickup column), any other scene the
// hub's (device panel at (418, 279)). Dropping the active firearm or device
// works only in "levelSelect". The screen triggers the global "HideUI"
// (bool), "InventoryReleased", "DeviceSwap" (std::vector<std::int64_t>),
// "EquipmentChange" and "GrenadeUpdate" (std::shared_ptr<Renderable>) for
// the heads-up display; its drawings and boxes belong to the scene.
//
// Locking: the screen is drawn and taken down under the player's record
// lock, together with its open flag (Player::inventoryOpen). A swap or drop
// whose handler runs after the screen closed (click handlers run later, on
// tasks of their own) changes the slots but draws nothing; two quick clicks
// redraw one after the other, never interleaved.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>

#include "trelo/characters/player/player.h"
#include "trelo/effects/pickup.h"
#include "trelo/tools/devices/device.h"
#include "trelo/tools/firearms/firearm.h"
#include "trelo/tools/tool.h"
#include "vorn/event/bus.h"

namespace trelo::characters::inventory {

using player::Player;
using player::PlayerPtr;
using vorn::event::CID;

// Where the active device panel lies in a level and elsewhere (the hub).
inline constexpr double LevelDeviceX = 30, LevelDeviceY = 419;
inline constexpr double HubDeviceX = 418, HubDeviceY = 279;
// The active firearm panel; the second panels lie 20 right and 20 up.
inline constexpr double FirearmX = 418, FirearmY = 379;
inline constexpr double SecondPanelDX = 20, SecondPanelDY = -20;
// A dropped item lands this far below the player, as a carried-item pickup.
inline constexpr double DropOffsetY = 17;
inline constexpr std::int64_t DropBonus = 11;

// Installs the screen's handlers (see the header comment) and sets the
// scene whose layout p's screen takes. A null p only installs.
void InstallInventory(const PlayerPtr& p, const std::string& sceneName);

// The handlers, bound through the player's binding modes: each takes the
// player's id and returns 0. Payloads: playerSwapGrenade a grenade index
// 0 to 3, playerSwapAmmo an ammunition label (std::int64_t), playerDropPickup
// a pickup slot 0 to 4 (all std::int64_t); a payload of another type or out
// of range is ignored.
std::int64_t showInventory(CID id, const std::any& payload);
std::int64_t hideInventory(CID id, const std::any& payload);
std::int64_t playerSwapDevice(CID id, const std::any& payload);
std::int64_t playerSwapFirearm(CID id, const std::any& payload);
std::int64_t playerSwapGrenade(CID id, const std::any& payload);
std::int64_t playerSwapAmmo(CID id, const std::any& payload);
std::int64_t playerDropPickup(CID id, const std::any& payload);
std::int64_t playerDropActiveFirearm(CID id, const std::any& payload);
std::int64_t playerDropActiveDevice(CID id, const std::any& payload);

// Draws the screen for p's slots and keeps its renderables and boxes on p.
// Call with p's record lock held.
void drawInventory(Player& p);
// Undraws every renderable of the screen and destroys its boxes (their
// click handlers no longer run). Call with p's record lock held.
void undrawInventory(Player& p);

// Drops a tool as a pickup at (x, y + 17) with bonus 11 carrying a copy of
// it (collecting it gives the tool back), then redraws the screen if it is
// open. Returns the pickup; an empty pickup slot drops nothing (null).
std::shared_ptr<effects::Pickup> playerDropTool(Player& p, const tools::firearms::Firearm& f);
std::shared_ptr<effects::Pickup> playerDropTool(Player& p, const tools::devices::Device& d);
std::shared_ptr<effects::Pickup> playerDropTool(Player& p,
                                                const std::shared_ptr<tools::Pickup>& item);

// The shine of a dropped firearm: its quality score over 98 for a rifle,
// 197 for a pistol and 84 for others, held to 0..1. Devices and other
// pickups do not shine (-1).
double DropRarity(const tools::firearms::Firearm& f);

// Click handlers of one box: setGrenade(i) asks for grenade i whatever the
// button; dropWeaponBind(j) asks to drop pickup slot j on a right-button
// release.
vorn::event::Bindable setGrenade(std::int64_t i);
vorn::event::Bindable dropWeaponBind(std::int64_t j);

}  // namespace trelo::characters::inventory
