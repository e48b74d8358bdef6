/*
 * These tests build gzip members with zlib's deflate and a hand-written header and trailer, then
 * check bindataRead against them. They cover inflating single, empty, large and concatenated
 * members, and skipping every optional header field. They also give each kind of damage and its
 * exact reason, and check how names are quoted in messages.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "trelo/packaged/packaged.h"

namespace {

using trelo::packaged::bindataRead;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// The value is written little-endian, the byte order that bindataRead's le32 reads back.
void putLE32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes rawDeflate(const Bytes& data) {
  z_stream zs{};
  // Negative window bits make zlib emit raw deflate with no wrapper; this matches the -MAX_WBITS
  // that bindataRead's inflateMember uses.
  EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound sizes the buffer so that a single Z_FINISH call completes the stream.
  Bytes out(deflateBound(&zs, data.size()));
  zs.next_in = const_cast<std::uint8_t*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// One gzip member of data after the given header.
Bytes member(const Bytes& data, Bytes header = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 255}) {
  Bytes out = std::move(header);
  const Bytes body = rawDeflate(data);
  out.insert(out.end(), body.begin(), body.end());
  // The trailer is the CRC-32 of the uncompressed data followed by its size, the order bindataRead
  // checks.
  putLE32(out, static_cast<std::uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size()))));
  putLE32(out, static_cast<std::uint32_t>(data.size()));
  return out;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes cut(Bytes b, std::size_t n) {
  b.resize(b.size() - n);
  return b;
}

TEST(BindataRead, InflatesMembers) {
  Bytes big;
  // This gives 300000 bytes of patterned data, much more than inflateMember's starting buffer of
  // 4096 bytes.
  for (std::int64_t i = 0; i < 300000; ++i)
    big.push_back(static_cast<std::uint8_t>((i * 7919) >> 5));
  const Bytes text = bytesOf("a small file\n");
  // Header with every optional field: extra data, a name, a comment and a header CRC.
  Bytes flagged = {0x1f, 0x8b, 8, 0x1e, 1, 2, 3, 4, 2, 3, 3, 0, 'x', 'y', 'z'};
  // The flags byte 0x1e sets the EXTRA, NAME, COMMENT and HCRC bits. Bytes 10 and 11 give an extra
  // length of 3, which covers 'x', 'y' and 'z'.
  for (char c : std::string("name.txt")) flagged.push_back(static_cast<std::uint8_t>(c));
  flagged.push_back(0);
  for (char c : std::string("a comment")) flagged.push_back(static_cast<std::uint8_t>(c));
  flagged.push_back(0);
  // The header CRC is the low 16 bits of the crc32 over every header byte before it, as readHeader
  // computes it.
  const auto hcrc =
      static_cast<std::uint16_t>(crc32(0L, flagged.data(), static_cast<uInt>(flagged.size())));
  flagged.push_back(static_cast<std::uint8_t>(hcrc));
  flagged.push_back(static_cast<std::uint8_t>(hcrc >> 8));

  // In the two-member case, the size hint comes from the last trailer, 300000. The output is
  // 300013 bytes, so the buffer must grow past the hint.
  const struct {
    const char* what;
    Bytes stored;
    Bytes want;
  } cases[] = {
      {"small", member(text), text},
      {"empty file", member({}), {}},
      {"large", member(big), big},
      {"optional header fields", member(text, flagged), text},
      {"two members make one file", concat(member(text), member(big)), concat(text, big)},
  };
  for (const auto& c : cases) {
    const auto got = bindataRead(c.stored, "f");
    ASSERT_TRUE(got.has_value()) << c.what << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.what;
  }
}

TEST(BindataRead, ReportsDamageWithTheQuotedName) {
  const Bytes good = member(bytesOf("some file contents, some file contents\n"));
  Bytes badSum = good;
  // The trailer is the last 8 bytes, so size - 6 is the third byte of the data CRC.
  badSum[badSum.size() - 6] ^= 0x40;
  Bytes badSize = good;
  // Setting the size's top byte to 1 adds 16777216 to the stored size.
  badSize[badSize.size() - 1] = 1;
  // Flags 0x02 demand a header CRC, and the two zero bytes after the header serve as one that the
  // test expects not to match.
  Bytes badHcrc = {0x1f, 0x8b, 8, 0x02, 0, 0, 0, 0, 0, 255, 0, 0};
  // The good member's deflate data and trailer follow that header.
  badHcrc = concat(badHcrc, Bytes(good.begin() + 10, good.end()));

  const struct {
    const char* what;
    Bytes stored;
    std::string reason;
  } cases[] = {
      {"no data", {}, "EOF"},
      {"cut header", Bytes(good.begin(), good.begin() + 6), "unexpected EOF"},
      {"not gzip", bytesOf("PK\3\4 not a gzip member at all"), "gzip: invalid header"},
      {"header checksum", badHcrc, "gzip: invalid header"},
      {"cut deflate data", Bytes(good.begin(), good.begin() + 14), "unexpected EOF"},
      {"cut trailer", cut(good, 3), "unexpected EOF"},
      {"data checksum", badSum, "gzip: invalid checksum"},
      {"size", badSize, "gzip: invalid checksum"},
      {"trailing bytes", concat(good, bytesOf("garbage")), "unexpected EOF"},
      {"trailing non-member", concat(good, bytesOf("more garbage")), "gzip: invalid header"},
  };
  // A 7-byte tail such as "garbage" is shorter than a header, so it gives unexpected EOF. The
  // 12-byte "more garbage" is long enough to be read as a header and fails the magic check.
  for (const auto& c : cases) {
    const auto got = bindataRead(c.stored, "assets/audio/Bounce_1.wav");
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error().Text(), "Read \"assets/audio/Bounce_1.wav\": " + c.reason) << c.what;
  }
}

TEST(BindataRead, QuotesNamesWithEscapes) {
  const struct {
    std::string name;
    std::string quoted;
  } cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"tab\there\nline", R"("tab\there\nline")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"caf\xc3\xa9.wav", "\"caf\xc3\xa9.wav\""},
      {"bad\xff.wav", R"("bad\xff.wav")"},
      {"c1\xc2\x85", R"("c1\u0085")"},
      {"no\xc2\xa0"
       "break",
       R"("no\u00a0break")"},                             // no-break space
      {"soft\xc2\xadhyphen", R"("soft\u00adhyphen")"},    // soft hyphen
      {"zero\xe2\x80\x8bwidth", R"("zero\u200bwidth")"},  // zero-width space
      {"bom\xef\xbb\xbf", R"("bom\ufeff")"},
      {"tag\xf3\xa0\x80\x81", R"("tag\U000e0001")"},    // a format character past U+FFFF
      {"\xc2\xa1\xc2\xa9\xe2\x82\xac\xf0\x9f\x98\x80",  // printable: kept as they are
       "\"\xc2\xa1\xc2\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) {
    // Empty input fails at once with EOF, so only the quoting of the name changes from case to
    // case.
    const auto got = bindataRead({}, c.name);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Text(), "Read " + c.quoted + ": EOF");
  }
}

}  // namespace
