#include "trelo/structure/path/nodes.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "vorn/alg/choose.h"
#include "vorn/alg/random.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::path {

std::vector<Point> LevelNodes;
std::vector<std::array<std::int64_t, 2>> NodeIndexes;
std::vector<double> NodeCumWeights;

namespace {

// The supply nodes and the lock that guards them.
struct Supply {
  std::mutex supplyLock;
  std::vector<Point> supplyNodes;  // guarded by supplyLock
};

// Never destroyed: enemy tasks may still draw and remove supply nodes while
// the process exits.
Supply& supply() {
  static Supply& s = *new Supply;
  return s;
}

std::string formatCells(const std::vector<Point>& cells) {
  std::string out = "[";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    out += fmt::format("{}{{{} {}}}", i == 0 ? "" : " ", cells[i].X, cells[i].Y);
  }
  return out + "]";
}

std::string formatRows(const std::vector<std::array<std::int64_t, 2>>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out += fmt::format("{}[{} {}]", i == 0 ? "" : " ", rows[i][0], rows[i][1]);
  }
  return out + "]";
}

// The nodes of route r run after the previous row's index up to the row's
// own index (the index of the room's last node); the first row starts at
// index 0. A row whose index does not pass the previous one (a room without
// nodes, or -1 before any node) has none.
std::optional<Point> routeNode(std::size_t r, vorn::alg::Rand& rng) {
  const auto total = static_cast<std::int64_t>(LevelNodes.size());
  const std::int64_t last = std::min(NodeIndexes[r][0], total - 1);
  const std::int64_t first = r == 0 ? 0 : std::max<std::int64_t>(NodeIndexes[r - 1][0] + 1, 0);
  if (last < first) return std::nullopt;
  return LevelNodes[static_cast<std::size_t>(first + rng.Below(last - first + 1))];
}

bool validRow(std::size_t r) {
  return NodeIndexes[r][0] >= 0 && NodeIndexes[r][0] < static_cast<std::int64_t>(LevelNodes.size());
}

}  // namespace

std::vector<Point> AllFirstNodesUnshuffled() {
  vorn::dlog::Verb(formatRows(NodeIndexes));
  vorn::dlog::Verb(formatCells(LevelNodes));
  std::vector<Point> out;
  out.reserve(NodeIndexes.size());
  for (std::size_t r = 0; r < NodeIndexes.size(); ++r) {
    vorn::dlog::Verb("Getting first patrol point for ", r, " of ", NodeIndexes.size());
    if (validRow(r)) out.push_back(LevelNodes[static_cast<std::size_t>(NodeIndexes[r][0])]);
  }
  return out;
}

std::vector<Point> AllFirstNodes() {
  return AllFirstNodes(vorn::alg::Global());
}

std::vector<Point> AllFirstNodes(vorn::alg::Rand& rng) {
  std::vector<Point> nodes = AllFirstNodesUnshuffled();
  // Drawing j below i (never i itself) makes the result one cycle.
  for (std::size_t i = nodes.size(); i-- > 1;) {
    std::swap(nodes[i], nodes[static_cast<std::size_t>(rng.Below(static_cast<std::int64_t>(i)))]);
  }
  return nodes;
}

std::vector<Point> RandomCtNodes(std::int64_t minNodes) {
  const auto n = static_cast<std::int64_t>(LevelNodes.size());
  if (minNodes < n) return RandomNodes(minNodes + vorn::alg::Below(n - minNodes) / 2);
  return RandomNodes(n);
}

std::vector<Point> RandomNodes(std::int64_t pointCount) {
  const auto routes =
      static_cast<std::int64_t>(std::min(NodeIndexes.size(), NodeCumWeights.size()));
  const std::int64_t count = std::min(pointCount, routes);
  std::vector<Point> out;
  for (std::int64_t i = 0; i < count; ++i) {
    const auto r = static_cast<std::size_t>(vorn::alg::CumWeightedChooseOne(NodeCumWeights));
    if (auto p = routeNode(r, vorn::alg::Global())) out.push_back(*p);
  }
  vorn::dlog::Verb("outNodes", formatCells(out));
  return out;
}

void SetCumulativeWeights() {
  std::vector<double> cum(NodeIndexes.size());
  double sum = 0;
  for (std::size_t r = NodeIndexes.size(); r-- > 0;) {
    sum += static_cast<double>(NodeIndexes[r][1]);
    cum[r] = sum;
  }
  NodeCumWeights = std::move(cum);
}

Point RandomNode() {
  if (LevelNodes.empty()) {
    vorn::dlog::Warn("No patrol nodes in level");
    return Point{};
  }
  return LevelNodes[vorn::alg::Below(static_cast<std::int64_t>(LevelNodes.size()))];
}

vorn::Result<Point> RandomSupply() {
  auto& [supplyLock, supplyNodes] = supply();
  std::lock_guard lock(supplyLock);
  if (supplyNodes.empty()) return vorn::Fail("No supply nodes left");
  return supplyNodes[vorn::alg::Below(static_cast<std::int64_t>(supplyNodes.size()))];
}

void RemoveSupply(Point cell) {
  auto& [supplyLock, supplyNodes] = supply();
  std::lock_guard lock(supplyLock);
  if (auto it = std::find(supplyNodes.begin(), supplyNodes.end(), cell); it != supplyNodes.end()) {
    supplyNodes.erase(it);
  }
}

void AddSupply(Point cell) {
  auto& [supplyLock, supplyNodes] = supply();
  std::lock_guard lock(supplyLock);
  supplyNodes.push_back(cell);
}

void ClearSupply() {
  auto& [supplyLock, supplyNodes] = supply();
  std::lock_guard lock(supplyLock);
  supplyNodes.clear();
}

std::vector<Point> SupplyNodes() {
  auto& [supplyLock, supplyNodes] = supply();
  std::lock_guard lock(supplyLock);
  return supplyNodes;
}

}  // namespace trelo::structure::path
