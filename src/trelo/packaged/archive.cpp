/*
 * Serves the files packed in a catalogue's blob by path, and lists the names under a folder. The
 * constructor builds two views of the same entries: a map from each full path to a loader that
 * decodes the stored bytes on demand, and a tree of path segments whose leaves hold those loaders.
 * Asset uses the map and AssetDir walks the tree. The free functions share one archive built from
 * the embedded catalogue on first use.
 */
#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "trelo/packaged/catalogue.h"
#include "trelo/packaged/packaged.h"

namespace trelo::packaged {
namespace {

// Every file reports read and write for owner, group and others (0666), with no execute bit.
constexpr auto kFileMode =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
    std::filesystem::perms::group_read | std::filesystem::perms::group_write |
    std::filesystem::perms::others_read | std::filesystem::perms::others_write;

std::string forwardSlashes(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

vorn::Error notFound(std::string_view name) {
  return vorn::Error(fmt::format("Asset {} not found", name));
}

const Archive& embedded() {
  // Never destroyed: the asset loader and scenes may still read files while
  // the process exits.
  static const Archive& archive = *new Archive(EmbeddedCatalogue());
  return archive;
}

}  // namespace

Archive::Archive(const Catalogue& catalogue) {
  for (const CatalogueEntry& e : catalogue.entries) {
    const auto stored = catalogue.blob.subspan(e.offset, e.length);
    // Entries carry no time: the archive is the same whenever it is built.
    _bindata.emplace(e.path, [stored, &e]() -> vorn::Result<asset> {
      auto bytes = bindataRead(stored, e.path);
      if (!bytes) return std::unexpected(bytes.error());
      return asset{std::move(*bytes), bindataFileInfo(std::string(e.path), e.size, kFileMode, {})};
    });
  }
  for (const CatalogueEntry& e : catalogue.entries) {
    bintree* node = &_bintree;
    std::string_view rest = e.path;
    // A path such as "a/b/c.png" creates or reuses the nodes "a" and "b" and ends at "c.png",
    // which gets the loader. Folders are therefore the nodes without one.
    for (;;) {
      const std::size_t slash = rest.find('/');
      node = &node->Children[std::string(rest.substr(0, slash))];
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    node->Func = _bindata.at(e.path);
  }
}

// Backslashes are turned into slashes for the lookup, but errors quote the name as given.
vorn::Result<std::vector<std::uint8_t>> Archive::Asset(std::string_view name) const {
  const auto it = _bindata.find(forwardSlashes(name));
  if (it == _bindata.end()) return std::unexpected(notFound(name));
  auto a = it->second();
  if (!a)
    return vorn::Fail(fmt::format("Asset {} can't read by error: {}", name, a.error().Text()));
  return std::move(a->bytes);
}

vorn::Result<std::vector<std::string>> Archive::AssetDir(std::string_view name) const {
  const bintree* node = &_bintree;
  if (!name.empty()) {
    const std::string path = forwardSlashes(name);
    std::string_view rest = path;
    for (;;) {
      const std::size_t slash = rest.find('/');
      const auto child = node->Children.find(rest.substr(0, slash));
      if (child == node->Children.end()) return std::unexpected(notFound(name));
      node = &child->second;
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  // An empty name lists the root. A missing segment, or a path that ends on a file, reports not
  // found.
  if (node->Func) return std::unexpected(notFound(name));
  std::vector<std::string> names;
  names.reserve(node->Children.size());
  for (const auto& [child, _] : node->Children) names.push_back(child);
  return names;
}

vorn::Result<std::vector<std::uint8_t>> Asset(std::string_view name) {
  return embedded().Asset(name);
}

vorn::Result<std::vector<std::string>> AssetDir(std::string_view name) {
  return embedded().AssetDir(name);
}

}  // namespace trelo::packaged
