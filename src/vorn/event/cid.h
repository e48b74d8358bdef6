// Entity ids and the current scene's entity list.
//
// Entities register through NextID and get ids from 1 upward in the order
// they register; 0 names no entity (and is the id of global handlers). The
// list is emptied at scene end (ResetEntities), so ids restart at 1.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorn::event {

class Entity;
struct Mapping;

struct CID;

// An event handler: takes the entity id and the payload (an empty std::any
// when none) and returns a result code (ResultKeep, ResultUnbindEvent,
// ResultUnbindSelf; any other value keeps the binding).
using Bindable = std::function<std::int64_t(CID, const std::any&)>;

// The id of a registered entity. Converts to and from int64_t freely.
struct CID {
  std::int64_t id = 0;

  constexpr CID() = default;
  constexpr CID(std::int64_t v) : id(v) {}  // NOLINT: ids are plain integers
  constexpr operator std::int64_t() const { return id; }

  // The id itself when not 0; otherwise registers e (e.Init()) and returns its id.
  CID Parse(Entity& e) const;
  std::string String() const;
  // The object registered under this id in the current scene, or nullptr
  // (id 0, beyond the list, or dropped).
  std::shared_ptr<Entity> E() const;

  // Binding requests and triggers for this entity (see bus.h).
  void Bind(Bindable fn, const std::string& name) const;
  void BindPriority(Bindable fn, const std::string& name, std::int64_t priority) const;
  void UnbindAll() const;
  void UnbindAllAndRebind(std::vector<Bindable> fns, std::vector<std::string> names) const;
  void RebindMapping(const Mapping& m) const;
  // Runs this entity's handlers of the event (not the global ones) on a task of its own.
  void Trigger(const std::string& name, std::any payload = {}) const;
};

// Anything that registers in the entity list.
class Entity : public std::enable_shared_from_this<Entity> {
 public:
  virtual ~Entity() = default;
  // Registers the object (through NextID) and returns its new id.
  virtual CID Init() = 0;
  // A readable description of the object's type and fields (debug console):
  // here, the name of the object's own (most derived) type.
  virtual std::string Describe() const;
};

// The name of e's own (most derived) type, such as "trelo::effects::Crate".
std::string TypeName(const Entity& e);

// Appends e to the entity list and returns its id.
CID NextID(std::shared_ptr<Entity> e);
// Empties the entity list; the next id is 1 again.
void ResetEntities();
// Empties the entry of id; the id is not handed out again in this scene.
void DropEntity(CID id);
// The last id handed out.
CID HighestID();

}  // namespace vorn::event
