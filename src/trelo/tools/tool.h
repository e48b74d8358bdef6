// What every carried item shares: its name and inventory icon (Tool), the
// interface of items that fill the player's pickup slots (Pickup), and the
// colour of each ammunition and chemical kind (AmmoColorMap).
//
//   struct Grenade : tools::Tool { ... };        // Name and Icon reached directly
//   if (slot.IsNil()) ...                        // the empty item has no name
//   auto c = tools::AmmoColor(class_::FireLabel); // transparent black for others
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "trelo/ui/ui.h"
#include "vorn/collision/space.h"
#include "vorn/render/font.h"
#include "vorn/render/image.h"
#include "vorn/render/renderable.h"

namespace trelo::tools {

using vorn::collision::Label;

// The base of firearms, grenades and devices, embedded first.
struct Tool {
  // The display name, also the item's kind ("Knife", "Pistol", "SmokeGrenade"
  // ...); empty for the empty item.
  std::string Name;
  // The inventory icon; the empty item may have one too.
  std::shared_ptr<vorn::render::Modifiable> Icon;

  // True when Name is empty, whatever the icon.
  bool IsNil() const { return Name.empty(); }
};

// A value that copies like a plain one while any task may read or write it
// whole.
template <class T>
class AtomicValue {
 public:
  AtomicValue(T v = T{}) : v_(v) {}  // NOLINT: used like the plain value
  AtomicValue(const AtomicValue& o) : v_(o.Load()) {}
  AtomicValue& operator=(const AtomicValue& o) {
    Store(o.Load());
    return *this;
  }
  AtomicValue& operator=(T v) {
    Store(v);
    return *this;
  }
  operator T() const { return Load(); }  // NOLINT: used like the plain value
  T Load() const { return v_.load(std::memory_order_relaxed); }
  void Store(T v) { v_.store(v, std::memory_order_relaxed); }

 private:
  std::atomic<T> v_;
};

// An integer that copies like a plain value while readers on other tasks (a
// heads-up bar, a text) watch its current value through Ref(): a grenade's
// charges, an ammunition count. Assigning writes the value in place, so
// watchers keep following it.
class Count {
 public:
  Count(std::int64_t v = 0)  // NOLINT: used like the plain value
      : v_(std::make_shared<std::atomic<std::int64_t>>(v)) {}
  Count(const Count& o) : Count(o.Load()) {}
  Count& operator=(const Count& o) {
    Store(o.Load());
    return *this;
  }
  Count& operator=(std::int64_t v) {
    Store(v);
    return *this;
  }
  operator std::int64_t() const { return Load(); }  // NOLINT: used like the plain value
  std::int64_t Load() const { return v_->load(std::memory_order_relaxed); }
  void Store(std::int64_t v) { v_->store(v, std::memory_order_relaxed); }
  // Adds d and answers the new value.
  std::int64_t Add(std::int64_t d) { return v_->fetch_add(d, std::memory_order_relaxed) + d; }
  // The watched cell itself, valid as long as any watcher holds it.
  std::shared_ptr<const std::atomic<std::int64_t>> Ref() const { return v_; }

 private:
  std::shared_ptr<std::atomic<std::int64_t>> v_;
};

// What an inventory picture returns: the renderables it drew and the
// clickable boxes it made, which the caller undraws and destroys when the
// inventory closes.
using Drawn = std::pair<std::vector<std::shared_ptr<vorn::render::Renderable>>,
                        std::vector<std::shared_ptr<ui::Uibox>>>;

// An item that fills one of the player's pickup slots and draws itself in
// the inventory at (x, y) on the given layer with the given fonts.
class Pickup {
 public:
  virtual ~Pickup() = default;
  // The panel of the item in use.
  virtual Drawn ActiveRender(double x, double y, std::int64_t layer,
                             const std::vector<std::shared_ptr<vorn::render::Font>>& fonts) = 0;
  // The small box of an item that is carried but not in use.
  virtual Drawn InactiveRender(double x, double y, std::int64_t layer,
                               const std::vector<std::shared_ptr<vorn::render::Font>>& fonts) = 0;
  virtual bool IsNil() const = 0;
};

// The colour of each ammunition and chemical kind: twelve labels, all fully
// opaque. Built before any game code runs and only read afterwards; never
// destroyed, so that tasks still running at exit may read it.
extern const std::unordered_map<Label, vorn::render::Color>& AmmoColorMap;

// AmmoColorMap's colour for kind; the zero colour (transparent black) for a
// kind without an entry, such as the knife's.
vorn::render::Color AmmoColor(Label kind);

}  // namespace trelo::tools
