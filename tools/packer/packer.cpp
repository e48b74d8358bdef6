// packer: turns an asset folder tree into the game's embedded archive.
//
//   packer --root <dir> --prefix assets --out <dir> --name embedded
//
// Every regular file below --root becomes one gzip member (RFC 1952: a
// ten-byte header with no flags, modification time 0, extra flags 0 and
// operating system 255, raw deflate data, then CRC-32 and length). The members
// are concatenated into <name>.blob. Beside it the packer writes
// <name>_blob.S, which pulls the blob into read-only data with `.incbin`, and
// <name>_catalogue.cpp, the table of entries sorted by path (path, offset,
// stored length, uncompressed size) behind the function
// `trelo::packaged::<Symbol>Catalogue()`. Paths are relative to --root with
// forward slashes, below --prefix. The output depends on the file contents and
// names alone, never on time or walk order.
#include <fmt/format.h>
#include <zlib.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Member {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t size = 0;
};

std::vector<unsigned char> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error(fmt::format("cannot open {}", p.string()));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putLE32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Appends one gzip member holding data to out.
void appendMember(std::vector<unsigned char>& out, const std::vector<unsigned char>& data,
                  int level) {
  static constexpr unsigned char header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 255};
  out.insert(out.end(), std::begin(header), std::end(header));

  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  const std::size_t start = out.size();
  out.resize(start + deflateBound(&zs, data.size()));
  zs.next_in = const_cast<unsigned char*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data() + start;
  zs.avail_out = static_cast<uInt>(out.size() - start);
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(start + zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate did not finish");

  putLE32(out, static_cast<std::uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size()))));
  putLE32(out, static_cast<std::uint32_t>(data.size()));  // ISIZE is the size modulo 2^32
}

// A C++ string literal for any byte string.
std::string cppLiteral(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("\\{:03o}", c);
    }
  }
  return out + "\"";
}

void writeText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error(fmt::format("cannot write {}", p.string()));
}

std::string capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Packs an asset folder tree into an embedded gzip archive"};
  fs::path root, outDir;
  std::string prefix = "assets", name;
  int level = 9;
  app.add_option("--root", root, "folder whose files are stored")->required();
  app.add_option("--prefix", prefix, "path under which the files are catalogued");
  app.add_option("--out", outDir, "output folder")->required();
  app.add_option("--name", name, "output base name, a C identifier")
      ->required()
      ->check([](const std::string& n) -> std::string {
        const bool ok = !n.empty() && !std::isdigit(static_cast<unsigned char>(n[0])) &&
                        std::all_of(n.begin(), n.end(),
                                    [](unsigned char c) { return std::isalnum(c) || c == '_'; });
        return ok ? "" : "must be a C identifier";
      });
  app.add_option("--level", level, "deflate level")->check(CLI::Range(0, 9));
  CLI11_PARSE(app, argc, argv);

  try {
    if (!fs::is_directory(root))
      throw std::runtime_error(fmt::format("no folder {}", root.string()));
    std::vector<Member> members;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      std::string rel = e.path().lexically_relative(root).generic_string();
      members.push_back({prefix.empty() ? rel : prefix + "/" + rel});
    }
    std::sort(members.begin(), members.end(),
              [](const Member& a, const Member& b) { return a.path < b.path; });

    // Members are compressed independently on a few threads, then laid out
    // in path order, so the blob does not depend on which thread ran first.
    const std::size_t strip = prefix.empty() ? 0 : prefix.size() + 1;
    std::vector<std::vector<unsigned char>> packed(members.size());
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMu;
    {
      const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
      std::vector<std::jthread> pool;
      for (unsigned w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
          for (std::size_t i; (i = next.fetch_add(1)) < members.size();) {
            try {
              const auto data = readFile(root / fs::path(members[i].path.substr(strip)));
              members[i].size = data.size();
              appendMember(packed[i], data, level);
            } catch (...) {
              const std::lock_guard lock(failureMu);
              failure = std::current_exception();
            }
          }
        });
      }
    }
    if (failure) std::rethrow_exception(failure);
    std::vector<unsigned char> blob;
    for (std::size_t i = 0; i < members.size(); ++i) {
      members[i].offset = blob.size();
      members[i].length = packed[i].size();
      blob.insert(blob.end(), packed[i].begin(), packed[i].end());
    }

    fs::create_directories(outDir);
    const fs::path blobPath = fs::absolute(outDir / (name + ".blob"));
    {
      std::ofstream out(blobPath, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(blob.data()),
                static_cast<std::streamsize>(blob.size()));
      if (!out) throw std::runtime_error(fmt::format("cannot write {}", blobPath.string()));
    }

    const std::string sym = "trelo_packaged_" + name + "_blob";
    writeText(outDir / (name + "_blob.S"),
              fmt::format("// Generated by the asset packer. Do not edit.\n"
                          "\t.section .rodata.{0},\"a\",@progbits\n"
                          "\t.balign 16\n"
                          "\t.globl {0}\n"
                          "\t.type {0}, @object\n"
                          "{0}:\n"
                          "\t.incbin {1}\n"
                          "\t.size {0}, . - {0}\n"
                          "\t.section .note.GNU-stack,\"\",@progbits\n",
                          sym, cppLiteral(blobPath.string())));  // gas reads the same escapes

    std::string cpp = fmt::format(
        "// Generated by the asset packer. Do not edit.\n"
        "#include <array>\n#include <cstdint>\n\n"
        "#include \"trelo/packaged/catalogue.h\"\n\n"
        "extern \"C\" const std::uint8_t {0}[];\n\n"
        "namespace trelo::packaged {{\n\n"
        "const Catalogue& {1}Catalogue() {{\n"
        "  static constexpr std::array<CatalogueEntry, {2}> entries{{{{\n",
        sym, capitalised(name), members.size());
    for (const Member& m : members) {
      cpp += fmt::format("      {{{}, {}, {}, {}}},\n", cppLiteral(m.path), m.offset, m.length,
                         m.size);
    }
    cpp += fmt::format(
        "  }}}};\n"
        "  static const Catalogue catalogue{{std::span<const std::uint8_t>({0}, {1}), entries}};\n"
        "  return catalogue;\n"
        "}}\n\n"
        "}}  // namespace trelo::packaged\n",
        sym, blob.size());
    writeText(outDir / (name + "_catalogue.cpp"), cpp);
  } catch (const std::exception& e) {
    fmt::print(stderr, "packer: {}\n", e.what());
    return 1;
  }
  return 0;
}
