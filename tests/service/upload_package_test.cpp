/*
 * Builds upload packages from seeded song lists in temporary folders and checks them from outside,
 * with unzip, zipinfo, Python and the sqlite3 program, and with the project's own zip reader. The
 * UploadPackage tests go through make_upload_zip, which copies the song list, cuts the copy down
 * to the wanted songs, zips it and removes the copy; several use Built, which holds one seeded
 * library and one output folder. The ZipOneFile tests take the zip step alone, down to header
 * bytes, failing reads and writes and the 32-bit size limits. No test depends on files left by
 * another.
 */
#include "service/upload_package.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "foundation/file.h"
#include "foundation/zip.h"
#include "library/songdb.h"
#include "support/engine_kit.h"
#include "support/testkit.h"

namespace {

using testkit::run;
using testkit::shell_quote;

// One song of every kind, read, not read yet and unreadable.
std::vector<testkit::SeedSong> library() {
  // Five kinds with three lengths give 15 songs, and the five of length 180 belong in a package;
  // those with -1 or 0 must be left out. With one such song per kind, the ftype values left in a
  // package show exactly which kinds it holds.
  std::vector<testkit::SeedSong> songs;
  const char* artists[] = {"Abba", "Björk", "Queen", "Nena", "Toto"};
  for (int kind = 1; kind <= 5; ++kind) {
    for (int len : {180, -1, 0}) {
      testkit::SeedSong s;
      s.folder = "/music/kind" + std::to_string(kind);
      s.file = std::string(artists[kind - 1]) + " - Song " + std::to_string(len) + ".mp3";
      s.artist = artists[kind - 1];
      s.title = "Song " + std::to_string(len);
      s.len = len;
      s.ftype = kind;
      songs.push_back(s);
    }
  }
  return songs;
}

// Holds a seeded song list and an output folder. tmp is declared first because the initialisers of
// db and dir call it, and members are set up in declaration order; it is also destroyed last.
struct Built {
  testkit::TempDir tmp;
  std::string db = tmp.file("songlist.db");
  std::string dir = tmp.file("upload");
  Built() {
    // ASSERT_TRUE returns on failure, which a constructor doesn't allow, so a failed seed is
    // reported here and the test goes on.
    EXPECT_TRUE(testkit::seed_songs(db, library()));
    ::mkdir(dir.c_str(), 0700);
  }
  bool build(const ovc::UploadTypes& t, ovc::UploadPackage* out = nullptr, std::string* err = nullptr) {
    return ovc::make_upload_zip(db, dir, t, out, err);
  }
  // The member as unzip extracts it.
  std::string extracted() {
    // The old folder goes first: mkdir fails on an existing one, and the && chain would then skip
    // unzip. What a caller writes into the extracted database never reaches the zip.
    const std::string to = tmp.file("x");
    run("rm -rf " + shell_quote(to) + " && mkdir " + shell_quote(to) + " && unzip -qq " +
        shell_quote(dir + "/vdjsonglist.zip") + " -d " + shell_quote(to));
    return to + "/vdjsonglist.db";
  }
};

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

TEST(UploadPackage, ArchiveIsReadByOutsideToolsAndHoldsACleanDatabase) {
  Built b;
  ovc::UploadPackage pkg;
  std::string err;
  // The flags stand in this order: kinds 1 and 2, kinds 3 and 4, kind 5. With all three set, only
  // the length decides, so 5 of the 15 songs remain.
  ASSERT_TRUE(b.build({true, true, true}, &pkg, &err)) << err;
  const std::string zip = b.dir + "/vdjsonglist.zip";
  EXPECT_EQ(pkg.zip_path, zip);
  EXPECT_EQ(pkg.songs, 5);
  // The copy is just a step on the way to the zip, so a build that succeeds has to remove it.
  EXPECT_FALSE(exists(b.dir + "/vdjsonglist.db"));
  struct stat st {};
  ASSERT_EQ(::stat(zip.c_str(), &st), 0);
  EXPECT_EQ(pkg.zip_bytes, uint64_t(st.st_size));

  auto t = run("unzip -tv " + shell_quote(zip) + " 2>&1");
  EXPECT_EQ(t.status, 0) << t.out;
  EXPECT_NE(t.out.find("No errors detected"), std::string::npos) << t.out;
  auto info = run("zipinfo -v " + shell_quote(zip) + " 2>&1");
  EXPECT_EQ(info.status, 0) << info.out;
  // The run of spaces is zipinfo's column layout; the text has to match to the character.
  EXPECT_NE(info.out.find("compression method:                             deflated"), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("vdjsonglist.db"), std::string::npos);

  // Python's reader: one member, Deflate, CRC checked, sizes, and the moment of
  // writing in local time.
  const std::string py =
      "import zipfile,sys,time,datetime\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "i=z.infolist()\n"
      "assert [m.filename for m in i]==['vdjsonglist.db'], i\n"
      "m=i[0]\n"
      "assert m.compress_type==8 and m.extra==b'' and z.comment==b''\n"
      "assert m.file_size==int(sys.argv[2]), (m.file_size, sys.argv[2])\n"
      "d=datetime.datetime(*m.date_time)\n"
      "assert abs((datetime.datetime.now()-d).total_seconds())<10, d\n"
      "print('ok')\n";
  // stderr joins stdout, so a failed assertion in the script shows up in place of ok. db_bytes
  // must be the member's uncompressed size, while zip_bytes above is the size of the whole
  // archive.
  auto p = run("/usr/bin/python3 -c " + shell_quote(py) + " " + shell_quote(zip) + " " +
               std::to_string(pkg.db_bytes) + " 2>&1");
  EXPECT_EQ(p.out, "ok\n");

  // Our own reader agrees on the single member.
  ovc::File zf;
  ASSERT_TRUE(zf.open(zip));
  ovc::ZipListing listing;
  ASSERT_TRUE(ovc::zip_list(zf, listing));
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].name, "vdjsonglist.db");
  EXPECT_EQ(listing[0].method, 8);
  EXPECT_EQ(listing[0].uncompressed_size, pkg.db_bytes);

  const std::string db = b.extracted();
  // The INSERT is the full-text index's self-check: it prints nothing when the index agrees with
  // the songs table, so it has no line in the expected text. The search for bjork must find one
  // row. That needs an index that ignores the umlaut, and one from which the two dropped Björk
  // songs have gone as well. The last 0 means no free pages are left from the deleted rows.
  EXPECT_EQ(testkit::sqlite_cli(db, "PRAGMA integrity_check; PRAGMA journal_mode; PRAGMA page_size;"
                                    "INSERT INTO songs_search(songs_search, rank) VALUES('integrity-check', 1);"
                                    "SELECT count(*) FROM songs WHERE len <= 0;"
                                    "SELECT group_concat(ftype) FROM (SELECT ftype FROM songs ORDER BY ftype);"
                                    "SELECT count(*) FROM songs_search WHERE songs_search MATCH 'bjork';"
                                    "SELECT count(*) > 0 FROM sqlite_stat1 WHERE tbl = 'songs';"
                                    "PRAGMA freelist_count;"),
            "ok\ndelete\n4096\n0\n1,2,3,4,5\n1\n1\n0\n");
  EXPECT_FALSE(exists(db + "-wal"));
}

TEST(UploadPackage, OnlyTheChosenKindsRemain) {
  struct Case {
    ovc::UploadTypes types;
    const char* kinds;
  } cases[] = {
      {{false, true, false}, "3,4"},
      {{true, false, false}, "1,2"},
      {{false, false, true}, "5"},
      {{true, false, true}, "1,2,5"},
  };
  // A new Built for each case keeps packages apart. The subquery sorts the kinds before they are
  // joined, so the second case gives 1,2 and not 2,1.
  for (const Case& c : cases) {
    Built b;
    ovc::UploadPackage pkg;
    std::string err;
    ASSERT_TRUE(b.build(c.types, &pkg, &err)) << err;
    EXPECT_EQ(testkit::sqlite_cli(b.extracted(), "SELECT group_concat(ftype) FROM (SELECT ftype FROM songs ORDER BY ftype);"
                                                 "INSERT INTO songs_search(songs_search, rank) VALUES('integrity-check', 1);"),
              std::string(c.kinds) + "\n")
        << c.kinds;
  }
}

TEST(UploadPackage, EmptyResultStillMakesAPackage) {
  testkit::TempDir tmp;
  const std::string db = tmp.file("songlist.db");
  // Both songs fall to the length rule, one with -1 and one with 0. Nothing to send is still a
  // success, with a count of 0 and an archive that unzip accepts.
  ASSERT_TRUE(testkit::seed_songs(db, {{"/m", "a.mp3", "", "", -1, 2}, {"/m", "b.mp3", "", "", 0, 2}}));
  ovc::UploadPackage pkg;
  std::string err;
  ASSERT_TRUE(ovc::make_upload_zip(db, tmp.path(), {true, true, true}, &pkg, &err)) << err;
  EXPECT_EQ(pkg.songs, 0);
  EXPECT_EQ(run("unzip -tqq " + shell_quote(pkg.zip_path)).status, 0);
}

TEST(UploadPackage, NoKindsChosenTouchesNothing) {
  Built b;
  // The old package is plain text, so any rebuild or removal would show. The choice of kinds
  // therefore has to be checked before the output folder is changed.
  ASSERT_TRUE(testkit::write_file(b.dir + "/vdjsonglist.zip", "old"));
  std::string err;
  EXPECT_FALSE(b.build({false, false, false}, nullptr, &err));
  EXPECT_EQ(err, "no kinds of song chosen to upload");
  EXPECT_EQ(testkit::slurp(b.dir + "/vdjsonglist.zip"), "old");
}

TEST(UploadPackage, FailuresSayWhy) {
  testkit::TempDir tmp;
  // One string serves all the calls below and is compared in full, so each failure must replace
  // the previous text and not add to it.
  std::string err;
  const std::string missing = tmp.file("none.db");
  EXPECT_FALSE(ovc::make_upload_zip(missing, tmp.path(), {true, true, true}, nullptr, &err));
  EXPECT_EQ(err, "can't open " + missing);

  // This folder is never made. The error names the database and not the zip, because the copy is
  // the first file the build creates there.
  const std::string no_dir = tmp.file("nowhere");
  ASSERT_TRUE(testkit::seed_songs(tmp.file("songlist.db"), library()));
  EXPECT_FALSE(ovc::make_upload_zip(tmp.file("songlist.db"), no_dir, {true, true, true}, nullptr, &err));
  EXPECT_EQ(err, "can't create " + no_dir + "/vdjsonglist.db");

  // A database that is not a song list.
  const std::string other = tmp.file("other.db");
  // This is a valid database without a songs table, so copying it works and the build fails one
  // step later, on the copy. That is why the test then looks for a leftover copy.
  run("sqlite3 " + shell_quote(other) + " 'CREATE TABLE t(x)'");
  EXPECT_FALSE(ovc::make_upload_zip(other, tmp.path(), {true, true, true}, nullptr, &err));
  EXPECT_EQ(err, "cleaning the copy failed: no such table: songs");
  // A failed build takes no room on the disk.
  EXPECT_FALSE(exists(tmp.file("vdjsonglist.db")));

  // A song list with a schema of its own is never sent.
  const std::string changed = tmp.file("changed.db");
  // The songs are the usual ones and only an index is added, so it is the schema check that
  // refuses the list, before any zip remains in the folder.
  ASSERT_TRUE(testkit::seed_songs(changed, library()));
  run("sqlite3 " + shell_quote(changed) + " 'CREATE INDEX idx_title ON songs(title)'");
  EXPECT_FALSE(ovc::make_upload_zip(changed, tmp.path(), {true, true, true}, nullptr, &err));
  EXPECT_EQ(err, "the song list's schema isn't the one the server accepts");
  EXPECT_FALSE(exists(tmp.file("vdjsonglist.zip")));
}

TEST(UploadPackage, AcceptedDigestIsTheFreshSchemasHash) {
  testkit::TempDir tmp;
  sqlite3* db = ovc::songdb_open(tmp.file("s.db"), nullptr);
  ASSERT_NE(db, nullptr);
  // Ties the constant to the schema that songdb_open gives a new file. Changing one without the
  // other fails here.
  EXPECT_EQ(ovc::songdb_schema_hash(db), ovc::kAcceptedSchemaDigest);
  sqlite3_close(db);
}

TEST(UploadPackage, BuildingAgainReplacesThePackageAndStaleCopyFiles) {
  Built b;
  ASSERT_TRUE(b.build({true, true, true}));
  // What a crashed earlier build could leave: a copy with a hot journal and a
  // write-ahead log that a new copy of the same name would pick up.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    ASSERT_TRUE(testkit::write_file(b.dir + "/vdjsonglist.db" + suffix, std::string(5000, 'x')));
  // The second build meets both the first zip and the junk files. The folder listing below proves
  // that it replaced the one and removed all the others.
  ovc::UploadPackage pkg;
  std::string err;
  ASSERT_TRUE(b.build({true, true, true}, &pkg, &err)) << err;
  EXPECT_EQ(pkg.songs, 5);
  EXPECT_EQ(run("ls " + shell_quote(b.dir)).out, "vdjsonglist.zip\n");
  EXPECT_EQ(testkit::sqlite_cli(b.extracted(), "PRAGMA integrity_check"), "ok\n");
}

TEST(UploadPackage, FolderWithABackslashStillJoinsWithASlash) {
  testkit::TempDir tmp;
  ASSERT_TRUE(testkit::seed_songs(tmp.file("songlist.db"), library()));
  // On POSIX a backslash is an ordinary character in a file name, so it mustn't be taken as a sign
  // to join the path with another backslash.
  const std::string dir = tmp.file("up\\load");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  ovc::UploadPackage pkg;
  std::string err;
  ASSERT_TRUE(ovc::make_upload_zip(tmp.file("songlist.db"), dir, {true, true, true}, &pkg, &err)) << err;
  EXPECT_EQ(pkg.zip_path, dir + "/vdjsonglist.zip");
  EXPECT_TRUE(exists(pkg.zip_path));
}

TEST(ZipOneFile, RoundTripsAnyBytes) {
  testkit::TempDir tmp;
  std::string data;
  // More than one input buffer, partly compressible.
  uint32_t x = 12345;
  // Every third byte, starting with the first, is the top byte of x and can take any value; the
  // others are letters from a to p, since x >> 28 lies between 0 and 15. The unsigned arithmetic
  // wraps at 32 bits, so each run gets the same data.
  for (int i = 0; i < 2'500'000; ++i) {
    x = x * 1103515245 + 12345;
    data.push_back(i % 3 ? char('a' + (x >> 28)) : char(x >> 24));
  }
  ASSERT_TRUE(testkit::write_file(tmp.file("src"), data));
  uint64_t bytes = 0;
  std::string err;
  ASSERT_TRUE(ovc::zip_one_file(tmp.file("src"), "inner.bin", tmp.file("a.zip"), bytes, &err)) << err;
  // The status is that of cmp, the last command in the pipe, and it is 0 only if the extracted
  // bytes equal the source.
  EXPECT_EQ(run("unzip -p " + shell_quote(tmp.file("a.zip")) + " inner.bin | cmp - " + shell_quote(tmp.file("src")))
                .status,
            0);
  EXPECT_EQ(bytes, testkit::slurp(tmp.file("a.zip")).size());

  // An empty source never fills a read buffer, yet it must still give a complete archive with one
  // member.
  ASSERT_TRUE(testkit::write_file(tmp.file("empty"), ""));
  ASSERT_TRUE(ovc::zip_one_file(tmp.file("empty"), "e", tmp.file("e.zip"), bytes, &err)) << err;
  EXPECT_EQ(run("unzip -tqq " + shell_quote(tmp.file("e.zip"))).status, 0);
}

// Every header field, read by an outside reader: the service's own reader
// is not ours, so each byte is pinned. The source spans several read chunks.
TEST(ZipOneFile, HeadersAndStreamAreExactlyTheArchiveTheServiceReads) {
  testkit::TempDir tmp;
  std::string data;
  // Gives 0 and a newline, then 7919, 5831 and so on, with a newline at every multiple of 13. The
  // product grows to about 10.4 billion, more than 32 bits hold, hence the long.
  for (long i = 0; i < (5 << 18); ++i) data += std::to_string(i * 7919 % 10007) + (i % 13 ? "," : "\n");
  ASSERT_GT(data.size(), size_t(2) << 20);
  ASSERT_TRUE(testkit::write_file(tmp.file("src"), data));
  uint64_t bytes = 0;
  std::string err;
  // The stamp is the local time of some moment of the call, in two-second
  // steps: it lies between the second before the call (less the odd second
  // the step drops) and the second after it, however long the call took.
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(ovc::zip_one_file(tmp.file("src"), "vdjsonglist.db", tmp.file("a.zip"), bytes, &err)) << err;
  const std::time_t after = std::time(nullptr);
  // The script builds the whole expected archive and compares it byte for byte. The time stamp
  // can't be known beforehand, so it is read from the archive at offset 10 and checked against the
  // call's time afterwards. With the 14-byte name the central directory is 46 + 14 = 60 bytes long
  // and starts at 30 + 14 + c. The compressed part matches only while both sides use the same
  // Deflate settings and a zlib that gives the same output for them.
  const char* check = R"PY(
import struct, sys, time, zlib
src = open(sys.argv[1], 'rb').read()
z = open(sys.argv[2], 'rb').read()
name = b'vdjsonglist.db'
n = len(name)
co = zlib.compressobj(9, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
packed = co.compress(src) + co.flush()
c = len(packed)
crc = zlib.crc32(src)
before, after = int(sys.argv[3]), int(sys.argv[4])
dos_time, dos_date = struct.unpack_from('<HH', z, 10)
local = struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 0, 8, dos_time, dos_date, crc, c, len(src), n, 0) + name
central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 0, 8, dos_time, dos_date, crc, c, len(src),
                      n, 0, 0, 0, 0, 0, 0) + name
end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 1, 1, 46 + n, 30 + n + c, 0)
want = local + packed + central + end
if z != want:
    i = next((i for i in range(min(len(z), len(want))) if z[i] != want[i]), min(len(z), len(want)))
    print('differs at', i, 'of', len(z), 'want', len(want)); sys.exit(1)
written = time.mktime(((dos_date >> 9) + 1980, (dos_date >> 5) & 15, dos_date & 31,
                       dos_time >> 11, (dos_time >> 5) & 63, (dos_time & 31) * 2, 0, 0, -1))
if not before - 1 <= written <= after:
    print('time', time.ctime(written), 'call from', time.ctime(before), 'to', time.ctime(after)); sys.exit(1)
print('ok')
)PY";
  ASSERT_TRUE(testkit::write_file(tmp.file("check.py"), check));
  const auto r = run("/usr/bin/python3 " + shell_quote(tmp.file("check.py")) + " " + shell_quote(tmp.file("src")) +
                     " " + shell_quote(tmp.file("a.zip")) + " " + std::to_string(before) + " " + std::to_string(after));
  EXPECT_EQ(r.out, "ok\n");
  EXPECT_EQ(bytes, testkit::slurp(tmp.file("a.zip")).size());
}

TEST(ZipOneFile, ShortReadFailsInsteadOfWritingATruncatedMember) {
  testkit::TempDir tmp;
  const std::string src = tmp.file("src");
  ASSERT_TRUE(testkit::write_file(src, std::string(3 << 20, 'q')));
  ovc::File f;
  ASSERT_TRUE(f.open(src));
  // The file shrinks after its length was taken.
  ASSERT_EQ(::truncate(src.c_str(), 1 << 20), 0);
  uint64_t bytes = 0;
  std::string err;
  // The file was opened at 3 MiB and now ends at 1 MiB, so reading stops early. The open file is
  // passed along with its path, and the path appears in the error.
  EXPECT_FALSE(ovc::zip_one_file(f, src, "m", tmp.file("a.zip"), bytes, &err));
  EXPECT_EQ(err, "can't read " + src);
  EXPECT_FALSE(exists(tmp.file("a.zip")));
}

TEST(ZipOneFile, SizesBeyondThirtyTwoBitsAreRefused) {
  testkit::TempDir tmp;
  std::string err;
  uint64_t bytes = 0;
  EXPECT_FALSE(ovc::zip_one_file(tmp.file("missing"), "m", tmp.file("a.zip"), bytes, &err));
  EXPECT_EQ(err, "can't read " + tmp.file("missing"));

  // A sparse file of exactly 0xFFFFFFFF bytes.
  const std::string big = tmp.file("big");
  int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // ftruncate sets the length without writing data, so the file takes next to no disk space.
  // 0xFFFFFFFF is the value that zip's 32-bit size fields reserve for ZIP64, so the largest plain
  // size is one less.
  ASSERT_EQ(::ftruncate(fd, 0xFFFFFFFFll), 0);
  ::close(fd);
  EXPECT_FALSE(ovc::zip_one_file(big, "m", tmp.file("a.zip"), bytes, &err));
  EXPECT_EQ(err, "song list too large for a zip");

  // A local header takes 30 bytes plus the name, here 44, and the central directory follows the
  // compressed data. A compressed size of 0xFFFFFFFF - 44 puts it at 0xFFFFFFFF, which is refused;
  // one byte less puts it at 0xFFFFFFFE, which fits.
  struct Case {
    uint64_t size, compressed;
    size_t name;
    bool fits;
  } cases[] = {
      {0xFFFFFFFEull, 1000, 14, true},
      {0xFFFFFFFFull, 1000, 14, false},
      // Incompressible data grows under Deflate: the member itself is fine,
      // its compressed size is not.
      {0xFFFFFF00ull, 0xFFFFFFFFull, 14, false},
      {0xFFFFFF00ull, 0x100000000ull, 14, false},
      // The central directory must start below 4 GiB too.
      {0xFFFFFF00ull, 0xFFFFFFFFull - 44, 14, false},
      {0xFFFFFF00ull, 0xFFFFFFFFull - 45, 14, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ovc::zip32_fits(c.size, c.compressed, c.name), c.fits) << c.size << " " << c.compressed;
}

TEST(ZipOneFile, UnwritableArchive) {
  testkit::TempDir tmp;
  ASSERT_TRUE(testkit::write_file(tmp.file("src"), "abc"));
  uint64_t bytes = 0;
  std::string err;
  const std::string zip = tmp.file("no/such/a.zip");
  EXPECT_FALSE(ovc::zip_one_file(tmp.file("src"), "m", zip, bytes, &err));
  EXPECT_EQ(err, "can't write " + zip);
  // /dev/full can be opened, but writes to it fail for lack of space. This reaches the write
  // error, which has a text of its own, where the missing folder above stops at the open. Systems
  // without the device skip this part.
  if (exists("/dev/full")) {
    EXPECT_FALSE(ovc::zip_one_file(tmp.file("src"), "m", "/dev/full", bytes, &err));
    EXPECT_EQ(err, "writing /dev/full failed");
  }
}

}  // namespace
