/*
 * Checks the ZIP reader against real archives and against copies with single fields overwritten.
 * The usual path is zip_list on an open File, then zip_open_entry on a listed entry, then reading
 * the stream to its end and comparing with the original file or with what unzip and 7zz extract.
 * For damage tests, layout() finds the records in an intact archive, put16 and put32 change a
 * copy, and Opened writes that copy to disk and lists it. Offsets therefore come from the intact
 * bytes and stay valid as long as the damage moves nothing in front of them.
 */
#include "foundation/zip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/testkit.h"

namespace {

std::string fixture(const std::string& name) { return testkit::fixture("zips", name); }

// Reads until the stream returns 0, which means both the end and data that cannot be decoded
// further. The piece size must be above 0, or the loop ends at once with nothing read.
std::string read_all(ovc::ByteStream& s, size_t piece = 7000) {
  std::string out;
  std::vector<char> buf(piece);
  size_t n;
  while ((n = s.read(buf.data(), buf.size())) > 0) out.append(buf.data(), n);
  return out;
}

// The command goes through as given, so callers quote paths and names first. A failing command
// marks the test failed but still returns whatever it printed.
std::string outside(const std::string& command) {
  auto r = testkit::run(command);
  EXPECT_EQ(r.status, 0) << command;
  return r.out;
}

// ZIP fields are little-endian, so the highest byte is taken first and shifted up: 50 4B 01 02
// gives 0x02014B50. There is no bounds check; the caller must keep at + 3 inside the string.
uint32_t get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
uint16_t get16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
void put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

// Byte surgery on an archive without a comment: where its records are.
struct Layout {
  size_t end = 0;                // the end record
  std::vector<size_t> central;   // each directory entry
};
// Works only on an intact archive, since no signature is checked. Without a comment the end record
// is exactly the last 22 bytes; it holds the directory size at +12 and its offset at +16.
Layout layout(const std::string& b) {
  Layout l;
  l.end = b.size() - 22;
  size_t pos = get32(b, l.end + 16);
  size_t stop = pos + get32(b, l.end + 12);
  while (pos + 46 <= stop) {
    l.central.push_back(pos);
    // An entry is 46 fixed bytes followed by name, extra field and comment, whose lengths stand at
    // +28, +30 and +32.
    pos += 46 + get16(b, pos + 28) + get16(b, pos + 30) + get16(b, pos + 32);
  }
  return l;
}

size_t central_index(const std::string& b, const std::string& name) {
  Layout l = layout(b);
  for (size_t i = 0; i < l.central.size(); ++i)
    if (b.compare(l.central[i] + 46, get16(b, l.central[i] + 28), name) == 0) return i;
  // The 0 returned after a miss is a usable index only to let the test go on; the failure is
  // already recorded.
  ADD_FAILURE() << name;
  return 0;
}

// An archive rewritten into a temporary file, opened and listed.
struct Opened {
  // Declared before the file, so the directory is destroyed after it.
  testkit::TempDir dir;
  ovc::File file;
  ovc::ZipListing listing;
  bool listed = false;
  // A refused listing is no failure here, because many tests expect one; it is kept in listed for
  // the test to judge.
  explicit Opened(const std::string& bytes) {
    EXPECT_TRUE(testkit::write_file(dir.file("a.zip"), bytes));
    EXPECT_TRUE(file.open(dir.file("a.zip")));
    listed = ovc::zip_list(file, listing);
  }
  // The pointer leads into listing, so it is valid only while this object lives and the listing is
  // unchanged.
  const ovc::ZipEntryInfo* entry(const std::string& name) const {
    for (const auto& e : listing)
      if (e.name == name) return &e;
    return nullptr;
  }
  // Null means either that no such name is listed or that zip_open_entry refused the member, so
  // tests of refusal should use a name that is surely listed.
  std::unique_ptr<ovc::ByteStream> open(const std::string& name) const {
    auto* e = entry(name);
    return e ? ovc::zip_open_entry(file, *e) : nullptr;
  }
};

}  // namespace

TEST(Zip, MembersMatchWhatOutsideReadersExtract) {
  struct Case {
    const char* archive;
    uint16_t method;  // of the song members
    std::vector<std::string> names;
  } cases[] = {
      {"stored.zip", 0, {"song.cdg", "song.mp3", "__MACOSX/._song.mp3"}},
      {"deflate.zip", 8, {"song.cdg", "song.mp3", "__MACOSX/._song.mp3", "notes.txt"}},
      // 7-Zip orders members its own way.
      {"deflate64.zip", 9, {"__MACOSX/", "__MACOSX/._song.mp3", "song.cdg", "song.mp3"}},
      {"len285.zip", 9, {"long.bin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    std::string path = fixture(c.archive);
    ovc::File f;
    ASSERT_TRUE(f.open(path));
    ovc::ZipListing listing;
    ASSERT_TRUE(ovc::zip_list(f, listing));
    std::vector<std::string> names;
    for (const auto& e : listing) names.push_back(e.name);
    // The order counts too: names must come as the directory holds them, and other tests rely on
    // it when they index the listing.
    EXPECT_EQ(names, c.names);
    for (const auto& e : listing) {
      SCOPED_TRACE(e.name);
      // Matching at position 0 leaves out the __MACOSX members, which may be packed with another
      // method than the songs.
      if (e.name.find("song.") == 0 || e.name == "long.bin") {
        EXPECT_EQ(e.method, c.method);
      }
      auto s = ovc::zip_open_entry(f, e);
      ASSERT_TRUE(s);
      std::string got = read_all(*s);
      EXPECT_EQ(s->total_size(), e.uncompressed_size);
      EXPECT_EQ(got.size(), e.uncompressed_size);
      // A directory has no content to extract, so the outside readers are not asked about it.
      if (e.name.back() == '/') continue;
      std::string q = testkit::shell_quote(path) + " " + testkit::shell_quote(e.name);
      EXPECT_TRUE(got == outside("unzip -p " + q)) << "unzip differs";
      EXPECT_TRUE(got == outside("7zz e -so -bd " + q + " 2>/dev/null")) << "7zz differs";
    }
  }
  EXPECT_EQ(testkit::slurp(fixture("len285.bin")).size(), 198186u);
}

TEST(Zip, StoredMembersReadAtOffsetsAndSkip) {
  ovc::File f;
  ASSERT_TRUE(f.open(fixture("stored.zip")));
  ovc::ZipListing listing;
  ASSERT_TRUE(ovc::zip_list(f, listing));
  std::string song = testkit::slurp(fixture("song.mp3"));
  // Index 1 is song.mp3 in the order this archive lists its members.
  auto s = ovc::zip_open_entry(f, listing[1]);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->random_access());
  EXPECT_EQ(s->whole_file(), nullptr);
  char buf[64];
  ASSERT_EQ(s->read_at(1000, buf, sizeof buf), sizeof buf);
  EXPECT_EQ(std::string(buf, sizeof buf), song.substr(1000, sizeof buf));
  EXPECT_EQ(s->read_at(song.size() - 10, buf, sizeof buf), 10u);  // never into the next member
  EXPECT_EQ(s->read_at(song.size(), buf, sizeof buf), 0u);
  // The skip counts from the start of the member, which shows that the read_at calls above did not
  // move the sequential position.
  EXPECT_TRUE(s->skip(song.size() - 5));
  // Only 5 bytes are left. The failed skip must leave the position alone, since the next read
  // still expects those 5.
  EXPECT_FALSE(s->skip(6));
  ASSERT_EQ(s->read(buf, sizeof buf), 5u);
  EXPECT_EQ(std::string(buf, 5), song.substr(song.size() - 5));
  EXPECT_EQ(s->read(buf, sizeof buf), 0u);
}

TEST(Zip, DeflateMemberComesWholeInAnyPieceSize) {
  ovc::File f;
  ASSERT_TRUE(f.open(fixture("deflate.zip")));
  ovc::ZipListing listing;
  ASSERT_TRUE(ovc::zip_list(f, listing));
  std::string notes = testkit::slurp(fixture("notes.txt"));
  ASSERT_EQ(notes.size(), 5120u);
  // The sizes cover single bytes, pieces that do not divide 5120 evenly, exactly the whole member,
  // and a buffer larger than it.
  for (size_t piece : {1, 300, 1000, 5120, 7000}) {
    auto s = ovc::zip_open_entry(f, listing[3]);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->random_access());
    EXPECT_EQ(read_all(*s, piece), notes) << piece;
  }
  auto s = ovc::zip_open_entry(f, listing[1]);
  ASSERT_TRUE(s);
  // The counter covers file reading in general, so only the difference across this one read tells
  // anything.
  uint64_t before = ovc::file_bytes_read();
  char buf[4096];
  ASSERT_EQ(s->read(buf, sizeof buf), sizeof buf);
  // A prober that stops early reads one input piece, not the whole member.
  EXPECT_LE(ovc::file_bytes_read() - before, 16384u);
  EXPECT_TRUE(s->skip(400000));
  // The song has 420000 bytes; 4096 read and 400000 skipped leave 15904, fewer than the 20000
  // asked for.
  EXPECT_FALSE(s->skip(20000));
}

TEST(Zip, FindsTheEndRecordBehindCommentsAndTrailingBytes) {
  std::string base = testkit::slurp(fixture("deflate.zip"));
  size_t end = base.size() - 22;
  // Undeclared trailing bytes are tolerated, but a declared comment that is longer than the file's
  // rest is refused. 65535 is the longest comment a 16-bit length can state; an end record 70000
  // bytes further back is out of reach.
  struct Case {
    size_t comment;       // bytes after the end record
    uint16_t declared;    // comment length in the record
    bool lists;
  } cases[] = {{10, 10, true}, {2000, 2000, true}, {65535, 65535, true}, {5, 0, true},
               {0, 0, true}, {10, 11, false}, {70000, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.comment) + "/" + std::to_string(c.declared));
    std::string b = base;
    put16(b, end + 20, c.declared);
    // Lower-case letters cannot form a second "PK" signature that the search might take for the
    // end record.
    for (size_t i = 0; i < c.comment; ++i) b += static_cast<char>('a' + i % 26);
    Opened z(b);
    EXPECT_EQ(z.listed, c.lists);
    if (c.lists) {
      EXPECT_EQ(z.listing.size(), 4u);
      auto s = z.open("notes.txt");
      ASSERT_TRUE(s);
      EXPECT_EQ(read_all(*s), testkit::slurp(fixture("notes.txt")));
    } else {
      EXPECT_TRUE(z.listing.empty());
    }
  }
}

TEST(Zip, ArchiveBehindOtherDataListsShiftedOffsets) {
  std::string base = testkit::slurp(fixture("deflate64.zip"));
  ovc::File plain;
  ASSERT_TRUE(plain.open(fixture("deflate64.zip")));
  ovc::ZipListing original;
  ASSERT_TRUE(ovc::zip_list(plain, original));
  // The 100 bytes in front make each offset stored in the archive 100 too small, and the listing
  // has to make up for that.
  Opened z(std::string(100, 'S') + base);
  ASSERT_TRUE(z.listed);
  ASSERT_EQ(z.listing.size(), original.size());
  for (size_t i = 0; i < original.size(); ++i)
    EXPECT_EQ(z.listing[i].local_header_offset, original[i].local_header_offset + 100);
  auto s = z.open("song.mp3");
  ASSERT_TRUE(s);
  EXPECT_EQ(read_all(*s), testkit::slurp(fixture("song.mp3")));
}

TEST(Zip, DamagedDirectoriesAreRefusedOrCut) {
  std::string base = testkit::slurp(fixture("deflate.zip"));
  Layout l = layout(base);
  // The damage below indexes entries up to central[3].
  ASSERT_EQ(l.central.size(), 4u);
  // Damage to a later entry keeps the entries before it, so a bad third signature lists 2. Damage
  // to the first entry or to the end record leaves nothing, and zip_list fails.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    size_t listed;  // members listed; 0 means zip_list is false
  } cases[] = {
      {"end signature", [&](std::string& b) { b[l.end] = 'X'; }, 0},
      {"zip64 size", [&](std::string& b) { put32(b, l.end + 12, 0xFFFFFFFF); }, 0},
      {"zip64 offset", [&](std::string& b) { put32(b, l.end + 16, 0xFFFFFFFF); }, 0},
      {"directory past its end record", [&](std::string& b) { put32(b, l.end + 16, static_cast<uint32_t>(l.end)); }, 0},
      {"directory larger than the file", [&](std::string& b) { put32(b, l.end + 12, static_cast<uint32_t>(l.end + 1)); }, 0},
      {"first entry signature", [&](std::string& b) { b[l.central[0]] = 'X'; }, 0},
      {"third entry signature", [&](std::string& b) { b[l.central[2] + 1] = 'X'; }, 2},
      {"last name runs past the directory", [&](std::string& b) { put16(b, l.central[3] + 28, 200); }, 3},
      {"last comment runs past the directory", [&](std::string& b) { put16(b, l.central[3] + 32, 1); }, 3},
      {"directory cut short", [&](std::string& b) { put32(b, l.end + 12, get32(b, l.end + 12) - 1); }, 0},
      {"truncated file", [&](std::string& b) { b.resize(b.size() - 1); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = base;
    c.damage(b);
    Opened z(b);
    EXPECT_EQ(z.listed, c.listed > 0);
    EXPECT_EQ(z.listing.size(), c.listed);
  }
  // A directory shortened by one byte starts one byte early: nothing valid.
  // An empty archive is a valid end record with nothing to list.
  std::string empty("PK\x05\x06", 4);
  // All counts, sizes and offsets become zero in a complete 22-byte record; zip_list still returns
  // false, as it does when no entry could be listed.
  empty.resize(22, '\0');
  Opened z(empty);
  EXPECT_FALSE(z.listed);
  Opened tiny(empty.substr(0, 21));
  EXPECT_FALSE(tiny.listed);
}

TEST(Zip, MembersThatCannotBeReadDoNotOpen) {
  std::string base = testkit::slurp(fixture("deflate.zip"));
  Layout l = layout(base);
  size_t notes = l.central[central_index(base, "notes.txt")];
  // The entry's field at +42 is the offset of the local header, the second record that describes a
  // member.
  size_t local = get32(base, notes + 42);
  // Fields are hit at their fixed places: in the directory entry the method at +10, sizes at +20
  // and +24. A local header has 30 fixed bytes, so one that starts 29 before the end is a byte
  // short. 0x20000001 is 512 MiB plus one byte.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"local signature", [&](std::string& b) { b[local + 2] = 'X'; }},
      {"zip64 compressed size", [&](std::string& b) { put32(b, notes + 20, 0xFFFFFFFF); }},
      {"zip64 uncompressed size", [&](std::string& b) { put32(b, notes + 24, 0xFFFFFFFF); }},
      {"local header past the end", [&](std::string& b) { put32(b, notes + 42, static_cast<uint32_t>(b.size())); }},
      {"local header cut by the end", [&](std::string& b) { put32(b, notes + 42, static_cast<uint32_t>(b.size() - 29)); }},
      {"data past the end", [&](std::string& b) { put32(b, notes + 20, static_cast<uint32_t>(b.size())); }},
      {"local name past the end", [&](std::string& b) { put16(b, local + 26, 0xFFFF); }},
      {"method 12", [&](std::string& b) { put16(b, notes + 10, 12); }},
      {"deflate64 over 512 MiB", [&](std::string& b) { put16(b, notes + 10, 9); put32(b, notes + 24, 0x20000001); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = base;
    c.damage(b);
    Opened z(b);
    // The listing must still succeed: these faults are to be met only when the member is opened.
    ASSERT_TRUE(z.listed);
    EXPECT_FALSE(z.open("notes.txt"));
  }
  // bzip2 as zip writes it.
  ovc::File f;
  ASSERT_TRUE(f.open(fixture("bzip2.zip")));
  ovc::ZipListing listing;
  ASSERT_TRUE(ovc::zip_list(f, listing));
  EXPECT_EQ(listing[0].method, 12);
  EXPECT_FALSE(ovc::zip_open_entry(f, listing[0]));
  // Never opened, so both calls must fail cleanly even with an entry from a good listing.
  ovc::File closed;
  EXPECT_FALSE(ovc::zip_open_entry(closed, listing[0]));
  EXPECT_FALSE(ovc::zip_list(closed, listing));
}

TEST(Zip, Deflate64MembersAreCutToWhole64KiBPieces) {
  std::string base = testkit::slurp(fixture("deflate64.zip"));
  std::string song = testkit::slurp(fixture("song.mp3"));
  size_t entry = layout(base).central[central_index(base, "song.mp3")];
  uint32_t compressed = get32(base, entry + 20);
  // Output comes in 65536-byte pieces, and a piece that would pass the claimed size is dropped
  // whole. The song's 420000 bytes are 6 pieces and 26784 more, so a claim of 419999 keeps 6 *
  // 65536 = 393216. A claim of 1000 keeps nothing, and the member does not open.
  struct Case {
    const char* what;
    uint32_t compressed, uncompressed;
    size_t expected;  // decoded bytes, or SIZE_MAX when the member does not open
  } cases[] = {
      {"sizes as written", compressed, 420000, 420000},
      {"claims one byte less", compressed, 419999, 6 * 65536},
      {"claims more", compressed, 500000, 420000},
      {"claims less than one piece", compressed, 1000, SIZE_MAX},
      {"claims two and a half pieces", compressed, 150000, 2 * 65536},
      {"data cut", compressed / 2, 420000, SIZE_MAX - 1},
      {"data cut to a few bytes", 10, 420000, SIZE_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = base;
    // Only the directory entry is changed; the local header keeps its own values.
    put32(b, entry + 20, c.compressed);
    put32(b, entry + 24, c.uncompressed);
    Opened z(b);
    auto s = z.open("song.mp3");
    if (c.expected == SIZE_MAX) {
      EXPECT_FALSE(s);
      continue;
    }
    ASSERT_TRUE(s);
    std::string got = read_all(*s, 3000);
    // The stream reports the size that was really decoded, not the one claimed.
    EXPECT_EQ(s->total_size(), got.size());
    // SIZE_MAX - 1 marks a case where the exact length is not fixed: it must be some whole pieces,
    // at least one.
    if (c.expected == SIZE_MAX - 1) {
      EXPECT_EQ(got.size() % 65536, 0u);
      EXPECT_GT(got.size(), 0u);
    } else {
      EXPECT_EQ(got.size(), c.expected);
    }
    EXPECT_TRUE(got == song.substr(0, got.size()));
  }
}

TEST(Zip, DamagedDeflateDataEndsAfterWhatDecoded) {
  std::string base = testkit::slurp(fixture("deflate.zip"));
  std::string song = testkit::slurp(fixture("song.mp3"));
  size_t entry = layout(base).central[central_index(base, "song.mp3")];
  size_t local = get32(base, entry + 42);
  // The lengths come from the local header, because its extra field may differ in length from the
  // one in the directory.
  size_t data = local + 30 + get16(base, local + 26) + get16(base, local + 28);
  uint32_t compressed = get32(base, entry + 20);
  {
    std::string b = base;
    put32(b, entry + 20, compressed / 3);
    Opened z(b);
    auto s = z.open("song.mp3");
    ASSERT_TRUE(s);
    std::string got = read_all(*s, 1000);
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), song.size());
    EXPECT_TRUE(got == song.substr(0, got.size()));
    // Once ended, the stream stays ended instead of trying the data again.
    EXPECT_EQ(s->read(&got[0], 1), 0u);
  }
  {
    std::string b = base;
    for (size_t i = 0; i < 64; ++i) b[data + compressed / 2 + i] = static_cast<char>(0xFF);
    Opened z(b);
    auto s = z.open("song.mp3");
    ASSERT_TRUE(s);
    std::string got = read_all(*s, 5000);
    // The damage starts halfway through the compressed bytes. Deflate carries no checksum, so
    // wrong bytes may come out before the fault is noticed; only the first quarter, well ahead of
    // it, is compared.
    EXPECT_GT(got.size(), song.size() / 4);
    EXPECT_TRUE(got.substr(0, song.size() / 4) == song.substr(0, song.size() / 4));
  }
}
