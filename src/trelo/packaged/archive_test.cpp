/*
 * These tests check an Archive built over the fixture catalogue against the testdata/assets tree
 * on disk. The catalogue entries must be sorted and must match the files on disk one for one. Each
 * member sits back to back in the blob, starts with the same ten-byte header and must also inflate
 * under zlib's own gzip decoder. Lookup uses the exact path, with either slash. Every call hands
 * back a fresh buffer. Folder listings name only direct children. A damaged member fails with
 * bindataRead's reason nested inside the Asset message, and the other files stay readable.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "trelo/packaged/catalogue.h"
#include "trelo/packaged/packaged.h"

namespace trelo::packaged {
const Catalogue& FixtureCatalogue();  // the packed testdata/assets tree
}

namespace {

using ::testing::UnorderedElementsAreArray;
using trelo::packaged::Archive;
using trelo::packaged::Catalogue;
using trelo::packaged::CatalogueEntry;
using trelo::packaged::FixtureCatalogue;

std::vector<std::uint8_t> readDisk(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Inflates a member with zlib's own gzip decoder, as an independent check.
std::vector<std::uint8_t> zlibGunzip(std::span<const std::uint8_t> member, std::size_t size) {
  // The buffer is one byte larger than expected. A member that inflates past the disk size then
  // shows up as a mismatch in the comparison, and an empty file still gets a non-empty buffer.
  std::vector<std::uint8_t> out(size + 1);
  z_stream zs{};
  // In zlib, 16 + MAX_WBITS selects gzip wrapper decoding. The two checks below require exactly
  // one complete stream and no input left after it.
  EXPECT_EQ(inflateInit2(&zs, 16 + MAX_WBITS), Z_OK);
  zs.next_in = const_cast<std::uint8_t*>(member.data());
  zs.avail_in = static_cast<uInt>(member.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(zs.avail_in, 0u);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

TEST(Archive, EveryFileComesBackAsOnDiskFromWellFormedMembers) {
  const Catalogue& cat = FixtureCatalogue();
  const Archive archive(cat);
  std::vector<std::string> onDisk;
  for (const auto& e : std::filesystem::recursive_directory_iterator("testdata/assets")) {
    if (e.is_regular_file()) {
      // Paths are taken relative to "testdata" in generic form, so they read like the catalogue
      // keys, e.g. "assets/audio/Default.wav".
      onDisk.push_back(e.path().lexically_relative("testdata").generic_string());
    }
  }
  std::vector<std::string> catalogued;
  for (const CatalogueEntry& e : cat.entries) catalogued.emplace_back(e.path);
  // Entries must be stored in sorted path order, not just hold the right set of paths.
  EXPECT_TRUE(std::is_sorted(catalogued.begin(), catalogued.end()));
  ASSERT_THAT(catalogued, UnorderedElementsAreArray(onDisk));

  // next holds the offset where the following member must begin; it starts at 0 because the first
  // member opens the blob.
  std::uint64_t next = 0;
  for (const CatalogueEntry& e : cat.entries) {
    SCOPED_TRACE(std::string(e.path));
    const auto disk = readDisk(std::filesystem::path("testdata") / e.path);
    const auto got = archive.Asset(e.path);
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(*got, disk);
    EXPECT_EQ(e.size, static_cast<std::int64_t>(disk.size()));

    // Members lie back to back; each has the fixed header and its trailer.
    EXPECT_EQ(e.offset, next);
    next = e.offset + e.length;
    // Every member must lie inside the blob before it is sliced.
    ASSERT_LE(next, cat.blob.size());
    const auto member = cat.blob.subspan(e.offset, e.length);
    const std::vector<std::uint8_t> header(member.begin(), member.begin() + 10);
    // Byte 3 holds the flags that readHeader tests; 0 means there is no extra field, name, comment
    // or header CRC.
    EXPECT_EQ(header, (std::vector<std::uint8_t>{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 255}));
    EXPECT_EQ(zlibGunzip(member, disk.size()), disk);
  }
  // The last member must end exactly where the blob ends, leaving no unused bytes.
  EXPECT_EQ(next, cat.blob.size());
}

TEST(Archive, AssetLooksUpTheExactPathWithEitherSlash) {
  const Archive archive(FixtureCatalogue());
  const auto forward = archive.Asset("assets/audio/music/alert back.ceol");
  ASSERT_TRUE(forward.has_value());
  const auto backward = archive.Asset("assets\\audio\\music\\alert back.ceol");
  ASSERT_TRUE(backward.has_value());
  EXPECT_EQ(*forward, *backward);
  const auto mixed = archive.Asset("assets/audio\\music/alert back.ceol");
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ(*forward, *mixed);

  // Each of these names differs from a stored path only by a leading dot or slash, by case, by a
  // ".." step or by a doubled slash, or else names a folder or is empty. None of them is
  // normalised, so all of them miss.
  for (const char* name : {"./assets/audio/Bounce_1.wav", "assets/audio/bounce_1.wav",
                           "Assets/audio/Bounce_1.wav", "assets/audio/../audio/Bounce_1.wav",
                           "/assets/audio/Bounce_1.wav", "assets//audio/Bounce_1.wav",
                           ".\\assets\\audio\\Bounce_1.wav", "assets/images", "assets", ""}) {
    const auto got = archive.Asset(name);
    ASSERT_FALSE(got.has_value()) << name;
    // The message repeats the name as it was passed, including an empty name, which gives "Asset
    // not found".
    EXPECT_EQ(got.error().Text(), std::string("Asset ") + name + " not found");
  }
}

TEST(Archive, EachCallReturnsBytesOfItsOwn) {
  const Archive archive(FixtureCatalogue());
  auto first = archive.Asset("assets/images/alias.json");
  auto second = archive.Asset("assets/images/alias.json");
  ASSERT_TRUE(first && second);
  const std::string text(first->begin(), first->end());
  EXPECT_EQ(text, "{\"tiles\":\"16\"}\n");
  (*first)[0] = 'X';
  first->push_back('!');
  EXPECT_EQ(std::string(second->begin(), second->end()), text);
  const auto third = archive.Asset("assets/images/alias.json");
  ASSERT_TRUE(third);
  EXPECT_EQ(std::string(third->begin(), third->end()), text);
  // The two results must also live at different addresses, not merely hold equal contents.
  EXPECT_NE(first->data(), second->data());

  // A zero-length file is a success with an empty vector, not a failure.
  const auto empty = archive.Asset("assets/font/empty.ttf");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(Archive, AssetDirListsFolderChildren) {
  const Archive archive(FixtureCatalogue());
  const struct {
    const char* name;
    std::vector<std::string> want;
  } cases[] = {
      {"", {"assets"}},
      {"assets", {"audio", "font", "images"}},
      {"assets/audio", {"Bounce_1.wav", "Default.wav", "music"}},
      {"assets\\audio", {"Bounce_1.wav", "Default.wav", "music"}},
      {"assets/audio/music", {"alert back.ceol", "level1.ceol"}},
      {"assets/images", {"16x16", "alias.json", "raw"}},
  };
  for (const auto& c : cases) {
    const auto got = archive.AssetDir(c.name);
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().Text();
    EXPECT_THAT(*got, UnorderedElementsAreArray(c.want)) << c.name;
  }
}

TEST(Archive, AssetDirRefusesWhatIsNoFolder) {
  const Archive archive(FixtureCatalogue());
  for (const char* name : {"assets/audio/", "assets\\audio\\", "/assets", "assets//audio",
                           "./assets", "Assets", "assets/Audio", "assets/audio/Bounce_1.wav",
                           "assets/audio/Bounce_1.wav/x", "assets/none", "/"}) {
    const auto got = archive.AssetDir(name);
    ASSERT_FALSE(got.has_value()) << name;
    EXPECT_EQ(got.error().Text(), std::string("Asset ") + name + " not found");
  }
}

// A copy of the fixture catalogue over a blob of its own, to damage.
struct DamagedCopy {
  // The blob is declared before the catalogue, so it is built first and destroyed last.
  std::vector<std::uint8_t> blob;
  Catalogue catalogue;
  const CatalogueEntry* entry = nullptr;

  explicit DamagedCopy(std::string_view path) {
    const Catalogue& base = FixtureCatalogue();
    blob.assign(base.blob.begin(), base.blob.end());
    // The catalogue now points at this private copy of the bytes, so damage never reaches the
    // shared fixture.
    catalogue = {blob, base.entries};
    for (const auto& e : base.entries) {
      // entry points at the fixture's record for the path; its offset and length also locate the
      // member in the copy. It stays null if the path is absent.
      if (e.path == path) entry = &e;
    }
  }
  // at(i) is byte i counted from the start of the member; at(10) is the first deflate byte after
  // the fixed header.
  std::uint8_t& at(std::size_t i) { return blob[entry->offset + i]; }
  // fromEnd(i) counts back from the member's end. bindataRead reads the trailer as a little-endian
  // CRC-32 and then the size, so fromEnd(8) is the CRC's low byte and fromEnd(4) is the size's low
  // byte.
  std::uint8_t& fromEnd(std::size_t i) { return blob[entry->offset + entry->length - i]; }
};

TEST(Archive, DamagedMemberFailsWithTheNestedReason) {
  const std::string path = "assets/audio/Bounce_1.wav";
  // bindataRead's own "Read \"<path>\": <reason>" message is nested after the Asset prefix.
  const std::string prefix = "Asset " + path + " can't read by error: Read \"" + path + "\": ";
  const struct {
    const char* what;
    void (*damage)(DamagedCopy&);
    std::string reason;
  } cases[] = {
      {"checksum", [](DamagedCopy& d) { d.fromEnd(8) ^= 1; }, "gzip: invalid checksum"},
      {"length", [](DamagedCopy& d) { d.fromEnd(4) ^= 1; }, "gzip: invalid checksum"},
      {"magic", [](DamagedCopy& d) { d.at(0) = 0; }, "gzip: invalid header"},
      {"method", [](DamagedCopy& d) { d.at(2) = 7; }, "gzip: invalid header"},
      {"block type", [](DamagedCopy& d) { d.at(10) |= 0x06; },
       "flate: corrupt input before offset 1"},
  };
  // Each case starts from a fresh undamaged copy, so the damage never builds up across cases.
  for (const auto& c : cases) {
    DamagedCopy copy(path);
    ASSERT_NE(copy.entry, nullptr);
    // In the block type case, setting bits 1 and 2 of the first deflate byte makes the block type
    // 3, which deflate reserves. zlib rejects it after reading one byte, so the reason says
    // "before offset 1".
    c.damage(copy);
    const Archive archive(copy.catalogue);
    const auto got = archive.Asset(path);
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error().Text(), prefix + c.reason) << c.what;
    // The other files stay readable, and the same name with backslashes
    // reports the name as it was passed.
    EXPECT_TRUE(archive.Asset("assets/audio/Default.wav").has_value()) << c.what;
    const auto back = archive.Asset("assets\\audio\\Bounce_1.wav");
    ASSERT_FALSE(back.has_value());
    // Only the first 40 characters are compared; they show that the name comes back with its
    // backslashes, as passed.
    EXPECT_EQ(back.error().Text().substr(0, 40),
              std::string("Asset assets\\audio\\Bounce_1.wav can't re"));
  }
}

}  // namespace
