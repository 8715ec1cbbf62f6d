// The fingerprint of the songs an upload would carry, checked against one
// computed by Python from the same database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>

#include "engine/app.h"
#include "support/engine_kit.h"

namespace {

using testkit::SeedSong;

// Five songs have a positive length, one for each type from 1 to 5, and would be sent. The other
// two, with -1 for not yet read and 0 for unreadable, must stay out. The expected counts follow: 5
// for all kinds and 1 for video.
std::vector<SeedSong> library() {
  return {
      {"/m", "Abba - Waterloo.mp3", "Abba", "Waterloo", 170, 2},
      {"/m", "Nena - 99 Luftballons.flac", "Nena", "99 Luftballons", 230, 1},
      {"/k", "SC8001-01 - Queen - Bohemian Rhapsody.cdg", "Queen", "Bohemian Rhapsody", 354, 3},
      {"/k", "Toto - Africa.zip", "Toto", "Africa", 295, 4},
      {"/v", "Björk - Army of Me.mp4", "Björk", "Army of Me", 230, 5},
      {"/v", "Not Read.mp4", "", "", -1, 5},
      {"/m", "Unreadable.mp3", "", "", 0, 2},
  };
}

// Hashes the choice of kinds first, then the eleven columns of each song in id order. Byte 0x1f
// ends a column and 0x1e a row, so "ab","c" and "a","bc" hash differently. NULL counts as empty
// text. Kinds are found by substring, so "xmusicx" still selects music. The column order and
// separators have to match library_signature exactly.
const char* kPython =
    "import sqlite3,hashlib,sys\n"
    "types=sys.argv[2]\n"
    "k=([1,2] if 'music' in types else [])+([3,4] if 'karaoke' in types else [])+([5] if 'video' in types else [])\n"
    "db=sqlite3.connect(sys.argv[1])\n"
    "h=hashlib.sha256(types.encode())\n"
    "n=0\n"
    "q='SELECT discid,artist,title,track,kw_file,kw_path,kw_xtra,raw_path,raw_file,ftype,len FROM songs ORDER BY id'\n"
    "for r in db.execute(q):\n"
    "  if r[10] is None or r[10]<=0 or r[9] not in k: continue\n"
    "  for v in r:\n"
    "    h.update(b'' if v is None else (v.encode() if isinstance(v,str) else str(v).encode()))\n"
    "    h.update(b'\\x1f')\n"
    "  h.update(b'\\x1e')\n"
    "  n+=1\n"
    "print(h.hexdigest(), n)\n";

class Signature : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(engine.started()); }
  std::string sign() {
    // Starts from values that a real answer wouldn't have, so the checks below prove that a
    // refusal resets both outputs and doesn't just leave them alone.
    std::string sig = "stale";
    long long count = -1;
    if (!ovc::app().library_signature(sig, count)) {
      EXPECT_EQ(sig, "");
      EXPECT_EQ(count, 0);
      return "none";
    }
    // Same form as the line Python prints, the digest, a space and the count, but without the
    // newline; callers add it before comparing.
    return sig + " " + std::to_string(count);
  }
  std::string python(const std::string& types) {
    return testkit::run("/usr/bin/python3 -c " + testkit::shell_quote(kPython) + " " +
                        testkit::shell_quote(engine.data_dir() + "/songlist.db") + " " + testkit::shell_quote(types))
        .out;
  }
  void exec(const char* sql) {
    ovc::App& a = ovc::app();
    a.with_databases([&] { ASSERT_EQ(sqlite3_exec(a.song_db, sql, nullptr, nullptr, nullptr), SQLITE_OK); });
  }
  testkit::EngineWithSongs engine{library()};
};

TEST_F(Signature, MatchesAnOutsideComputationForEachChoiceOfKinds) {
  // Puts values into kw_xtra and track for one song, so that a mistake in how either column is
  // hashed shows up as a difference.
  exec("UPDATE songs SET kw_xtra = 'extra words', track = 7 WHERE raw_file = 'Toto - Africa.zip'");
  const std::string fallback = sign();
  // No choice has been set yet, so this fixes the default as well. The text itself is hashed, so
  // the default must be these three kinds in this order.
  EXPECT_EQ(fallback + "\n", python("music,karaoke,video"));
  EXPECT_NE(fallback.find(" 5"), std::string::npos);
  for (const char* types : {"video", "karaoke", "music,video", "video,music,karaoke", "xmusicx"}) {
    ovc::app().set_setting("upload_types", types);
    EXPECT_EQ(sign() + "\n", python(types)) << types;
  }
  ovc::app().set_setting("upload_types", "video");
  EXPECT_NE(sign().find(" 1"), std::string::npos);
  // Same songs, other text: another signature.
  ovc::app().set_setting("upload_types", "video,music,karaoke");
  // The first 64 characters are the SHA-256 digest in hex. The count after it is 5 in both cases
  // and would say nothing about the difference.
  EXPECT_NE(sign().substr(0, 64), fallback.substr(0, 64));
  // With no kind recognised there is nothing to sign and the call returns false. The match is
  // case-sensitive, so "Music" selects nothing.
  for (const char* types : {"", "none", "Music"}) {
    ovc::app().set_setting("upload_types", types);
    EXPECT_EQ(sign(), "none") << types;
  }
}

TEST_F(Signature, IgnoresSongsThatWouldNotBeSentAndTreatsNullAsEmpty) {
  const std::string before = sign();
  // Touches only rows with a length of 0 or below: one goes from -1 to 0 with a new title, one
  // gets a new title, and one is added with -1. None of them enters the hash.
  exec("UPDATE songs SET len = 0, title = 'changed' WHERE raw_file = 'Not Read.mp4';"
       "UPDATE songs SET title = 'changed too' WHERE raw_file = 'Unreadable.mp3';"
       "INSERT INTO songs (raw_path, raw_file, kw_file, kw_path, kw_xtra, ftype, len) "
       "VALUES ('/n', 'new.mp3', '/ new', '/ n', '', 2, -1)");
  EXPECT_EQ(sign(), before);
  exec("UPDATE songs SET kw_xtra = NULL WHERE raw_file = 'Abba - Waterloo.mp3'");
  EXPECT_EQ(sign(), before);
  // One second more on a song that would be sent is enough to change the signature, which also
  // shows that the earlier matches weren't from a constant result.
  exec("UPDATE songs SET len = 171 WHERE raw_file = 'Abba - Waterloo.mp3'");
  EXPECT_NE(sign(), before);
}

}  // namespace
