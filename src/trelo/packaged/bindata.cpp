// Reading stored gzip members (RFC 1952).
#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "trelo/packaged/packaged.h"
#include "trelo/packaged/printable.h"

namespace trelo::packaged {
namespace {

constexpr std::string_view kEOF = "EOF";
constexpr std::string_view kUnexpectedEOF = "unexpected EOF";
constexpr std::string_view kBadHeader = "gzip: invalid header";
constexpr std::string_view kBadChecksum = "gzip: invalid checksum";

// The name in double quotes, with backslash escapes for quotes, backslashes,
// characters that do not print (IsPrint) and bytes that are not UTF-8.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\x{:02x}", c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // A multi-byte UTF-8 sequence stays as it is when it is well formed.
    const std::size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
    std::uint32_t cp = len == 4 ? (c & 0x07u) : len == 3 ? (c & 0x0fu) : (c & 0x1fu);
    bool ok = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      ok = (cc & 0xc0) == 0x80;
      cp = (cp << 6) | (cc & 0x3fu);
    }
    const std::uint32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    ok = ok && cp >= minimum && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
    if (!ok) {
      out += fmt::format("\\x{:02x}", c);
      ++i;
    } else if (!IsPrint(cp)) {  // C1 controls, spaces, format characters ...
      out += cp < 0x10000 ? fmt::format("\\u{:04x}", cp) : fmt::format("\\U{:08x}", cp);
      i += len;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out + "\"";
}

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// Reads the member header at pos and moves pos past it. Returns the failure
// text, or nothing when the header is sound.
std::optional<std::string_view> readHeader(std::span<const std::uint8_t> d, std::size_t& pos) {
  constexpr std::uint8_t fHCRC = 1 << 1, fEXTRA = 1 << 2, fNAME = 1 << 3, fCOMMENT = 1 << 4;
  const std::size_t start = pos;
  if (d.size() - pos < 10) return d.size() == pos ? kEOF : kUnexpectedEOF;
  if (d[pos] != 0x1f || d[pos + 1] != 0x8b || d[pos + 2] != 8) return kBadHeader;
  const std::uint8_t flags = d[pos + 3];
  pos += 10;
  if (flags & fEXTRA) {
    if (d.size() - pos < 2) return kUnexpectedEOF;
    const std::size_t n = d[pos] | std::size_t{d[pos + 1]} << 8;
    if (d.size() - pos - 2 < n) return kUnexpectedEOF;
    pos += 2 + n;
  }
  for (std::uint8_t zeroEnded : {fNAME, fCOMMENT}) {
    if (!(flags & zeroEnded)) continue;
    const auto end = std::find(d.begin() + static_cast<std::ptrdiff_t>(pos), d.end(), 0);
    if (end == d.end()) return kUnexpectedEOF;
    pos = static_cast<std::size_t>(end - d.begin()) + 1;
  }
  if (flags & fHCRC) {
    if (d.size() - pos < 2) return kUnexpectedEOF;
    const auto want =
        static_cast<std::uint16_t>(crc32(0L, d.data() + start, static_cast<uInt>(pos - start)));
    if ((d[pos] | d[pos + 1] << 8) != want) return kBadHeader;
    pos += 2;
  }
  return std::nullopt;
}

// Inflates the raw deflate data at pos onto out and moves pos past it.
std::optional<std::string> inflateMember(std::span<const std::uint8_t> d, std::size_t& pos,
                                         std::vector<std::uint8_t>& out, std::size_t& used) {
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return std::string("flate: out of memory");
  zs.next_in = const_cast<std::uint8_t*>(d.data() + pos);
  zs.avail_in = static_cast<uInt>(std::min<std::size_t>(d.size() - pos, UINT_MAX));
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (used == out.size()) out.resize(std::max<std::size_t>(out.size() * 2, 4096));
    zs.next_out = out.data() + used;
    zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - used, UINT_MAX));
    const uInt before = zs.avail_out;
    rc = inflate(&zs, Z_NO_FLUSH);
    used += before - zs.avail_out;
  }
  const std::uint64_t consumed = zs.total_in;
  inflateEnd(&zs);
  if (rc == Z_STREAM_END) {
    pos += consumed;
    return std::nullopt;
  }
  if (rc == Z_BUF_ERROR) return std::string(kUnexpectedEOF);  // the input ended early
  if (rc == Z_MEM_ERROR) return std::string("flate: out of memory");
  return fmt::format("flate: corrupt input before offset {}", consumed);
}

}  // namespace

vorn::Result<std::vector<std::uint8_t>> bindataRead(std::span<const std::uint8_t> data,
                                                    std::string_view name) {
  const auto fail = [&](std::string_view why) {
    return vorn::Fail(fmt::format("Read {}: {}", quoted(name), why));
  };
  std::size_t pos = 0;
  if (auto bad = readHeader(data, pos)) return fail(*bad);

  // The last member's trailer holds its size: a good first size for the
  // buffer. A damaged trailer must not make it huge, so the guess is capped at
  // a few times the stored length (the buffer grows past it when it must).
  std::vector<std::uint8_t> out;
  if (data.size() >= 18) {
    const std::size_t hint = le32(data.data() + data.size() - 4);
    out.resize(std::min(hint, std::max<std::size_t>(4 * data.size(), 1 << 20)));
  }
  std::size_t used = 0;
  for (;;) {
    const std::size_t memberStart = used;
    if (auto bad = inflateMember(data, pos, out, used)) return fail(*bad);
    if (data.size() - pos < 8) return fail(kUnexpectedEOF);
    const std::size_t n = used - memberStart;
    const auto sum = static_cast<std::uint32_t>(crc32_z(0L, out.data() + memberStart, n));
    if (le32(data.data() + pos) != sum ||
        le32(data.data() + pos + 4) != static_cast<std::uint32_t>(n)) {
      return fail(kBadChecksum);
    }
    pos += 8;
    if (pos == data.size()) break;
    // Further members continue the same file.
    if (auto bad = readHeader(data, pos)) return fail(*bad);
  }
  out.resize(used);
  return out;
}

}  // namespace trelo::packaged
