// Fuzz target: a sheet folder's rules. The first line of the input names up
// to six sub-folders (blank separated); the rest is the folder's
// "alias.json". Each sub-folder holds one 16 by 8 PNG, so the rules decide
// whether it is kept whole, cut into frames or refused.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "vorn/dlog/dlog.h"
#include "vorn/render/loader.h"

namespace {

namespace fs = std::filesystem;

// 16 by 8 pixels, red.
constexpr unsigned char sheetPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x08, 0x08, 0x06, 0x00, 0x00,
    0x00, 0xf0, 0x76, 0x7f, 0x97, 0x00, 0x00, 0x00, 0x18, 0x49, 0x44, 0x41, 0x54, 0x28,
    0xcf, 0x63, 0xfc, 0xcf, 0xc0, 0xf0, 0x9f, 0x81, 0x02, 0xc0, 0x44, 0x89, 0xe6, 0x51,
    0x03, 0x06, 0x8b, 0x01, 0x00, 0x19, 0x79, 0x02, 0x0e, 0x7e, 0xf8, 0x02, 0x54, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

fs::path base;

// Folder names the file system takes as they are.
bool plainName(std::string_view s) {
  if (s.empty() || s.size() > 32 || s == "." || s == "..") return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

void write(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
  std::string tmpl = (fs::temp_directory_path() / "vorn-batchload-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  base = tmpl;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (base.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto nl = input.find('\n');
  const std::string_view names = input.substr(0, nl);
  const std::string_view alias =
      nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);

  const fs::path root = base / "images";
  fs::remove_all(root);
  fs::create_directories(root);
  if (!alias.empty()) write(root / "alias.json", alias);
  std::istringstream words{std::string(names)};
  int folders = 0;
  for (std::string w; folders < 6 && words >> w;) {
    if (!plainName(w)) continue;
    std::error_code ec;
    fs::create_directory(root / w, ec);
    if (ec) continue;
    write(root / w / "a.png",
          std::string_view(reinterpret_cast<const char*>(sheetPng), sizeof sheetPng));
    ++folders;
  }
  (void)vorn::render::BatchLoad(root.string());
  return 0;
}
