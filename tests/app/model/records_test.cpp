/*
 * Feeds JSON texts to the record parsers and checks what is kept, replaced by a default or
 * refused. The parsers differ in strictness: the app state forgives bad fields, library, update
 * and result records fail as a whole, and the queue state loses only the part that is broken. The
 * remaining tests cover the texts derived from records and the conversion of loose JSON numbers to
 * integers.
 */
#include <gtest/gtest.h>

#include "model/records.h"

namespace {

QByteArray b(const char* s) { return QByteArray(s); }

// A missing, null or wrongly typed field takes its default while the others still decode; only
// text that is not a complete JSON object fails. For upload_due, 12.7 and 1e30 are not whole
// 64-bit numbers and give 0. The value 9007199254740993 is 2^53 + 1, which a double cannot hold,
// so it proves that integers are read without rounding.
TEST(Records, AppStateIsLenient) {
  struct Case {
    const char* json;
    bool decodes;
    bool connected;
    qint64 uploadDue;
    QString user;
  } cases[] = {
      {R"({"signed_in":true,"user":"dj","connected":true,"upload_due":7})", true, true, 7, QStringLiteral("dj")},
      {R"({"user":"dj"})", true, false, 0, QStringLiteral("dj")},
      {R"({"user":"dj","upload_due":null})", true, false, 0, QStringLiteral("dj")},
      {R"({"user":"dj","connected":"yes"})", true, false, 0, QStringLiteral("dj")},
      {R"({"user":"dj","upload_due":12.7})", true, false, 0, QStringLiteral("dj")},
      {R"({"user":"dj","upload_due":1e30})", true, false, 0, QStringLiteral("dj")},
      {R"({"user":"dj","upload_due":9007199254740993})", true, false, 9007199254740993LL, QStringLiteral("dj")},
      {R"({"user":5,"extra":[1,2]})", true, false, 0, QString()},
      {R"([1,2])", false, false, 0, QString()},
      {R"({"user":)", false, false, 0, QString()},
      {"", false, false, 0, QString()},
      {"not json", false, false, 0, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto s = parse<AppState>(b(c.json));
    ASSERT_EQ(s.has_value(), c.decodes);
    if (!s) continue;
    EXPECT_EQ(s->connected, c.connected);
    EXPECT_EQ(s->uploadDue, c.uploadDue);
    EXPECT_EQ(s->user, c.user);
  }
}

// One missing, null or mistyped field refuses the whole record, so callers never see a half-filled
// one.
TEST(Records, StrictRecordsFailWhole) {
  const char* fullLib = R"({"total":3,"readable":2,"unreadable":1,"pending":0,"music":1,"karaoke":1,"video":0})";
  EXPECT_TRUE(parse<LibraryInfo>(b(fullLib)).has_value());
  EXPECT_EQ(parse<LibraryInfo>(b(fullLib))->total, 3);
  // Here "video" is missing; in the next text every field is present but the total is fractional.
  EXPECT_FALSE(parse<LibraryInfo>(b(R"({"total":3,"readable":2,"unreadable":1,"pending":0,"music":1,"karaoke":1})")));
  EXPECT_FALSE(parse<LibraryInfo>(b(
      R"({"total":3.5,"readable":2,"unreadable":1,"pending":0,"music":1,"karaoke":1,"video":0})")));
  // The null percent is what fails: unlike in the app state, null does not stand for a default.
  const char* update =
      R"({"current":1,"ready":false,"version":0,"display":"","notes":["a"],"page":"","installer":"",)"
      R"("checking":false,"percent":null,"error":"","last_check":0})";
  EXPECT_FALSE(parse<UpdateState>(b(update)));
  // Now percent is a number, and -1 is allowed. The extra key "unknown" is ignored, so added
  // fields do not break parsing.
  const char* update2 =
      R"({"current":1,"ready":true,"version":2000,"display":"2.0","notes":["a","b"],"page":"","installer":"",)"
      R"("checking":false,"percent":-1,"error":"","last_check":5,"unknown":true})";
  auto u = parse<UpdateState>(b(update2));
  ASSERT_TRUE(u);
  EXPECT_EQ(u->notes, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(u->percent, -1);
  EXPECT_FALSE(parse<OkResult>(b(R"({"ok":true})")));
  // The number 1 is not accepted as a boolean.
  EXPECT_FALSE(parse<OkResult>(b(R"({"ok":1,"message":""})")));
  EXPECT_TRUE(parse<OkResult>(b(R"({"ok":false,"message":"no"})")));
  EXPECT_FALSE(parseList<FormatItem>(b(R"([{"key":"mp3","label":"MP3","group":"Music"}])")));
}

// Positions are not in the JSON but come from the order: 0 for the singer on stage, then 1, 2, 3
// along the waiting line.
TEST(Records, QueueStateSetsPositions) {
  auto q = parse<QueueState>(b(R"({"now":{"id":9,"singer":"A"},"waiting":[{"id":1},{"id":2},{"id":3}]})"));
  ASSERT_TRUE(q);
  ASSERT_TRUE(q->now);
  EXPECT_EQ(q->now->pos, 0);
  ASSERT_EQ(q->waiting.size(), 3);
  EXPECT_EQ(q->waiting[0].pos, 1);
  EXPECT_EQ(q->waiting[2].pos, 3);
  // One bad element empties the line; "now" still decodes.
  q = parse<QueueState>(b(R"({"now":{"id":9},"waiting":[{"id":1},5]})"));
  ASSERT_TRUE(q);
  EXPECT_TRUE(q->now);
  EXPECT_TRUE(q->waiting.isEmpty());
  q = parse<QueueState>(b(R"({"now":null,"waiting":null})"));
  ASSERT_TRUE(q);
  EXPECT_FALSE(q->now);
  // A request list fails whole on one element that is not an object.
  EXPECT_FALSE(parseList<RequestItem>(b(R"([{"id":1},"x"])")));
  // A null key does not spoil its element, so both requests are kept.
  EXPECT_EQ(parseList<RequestItem>(b(R"([{"id":1,"key":null},{"id":2}])"))->size(), 2);
}

// A song shows artist and title, and an artist alone still gets the dash. Without an artist the
// title is used, then the file name without folder and last extension; backslashes count as
// separators and a trailing slash is ignored. Other kinds show a fixed word, with "Message" for an
// empty kind.
TEST(Records, Headlines) {
  struct Case {
    const char* kind;
    const char* artist;
    const char* title;
    const char* file;
    const char* headline;
  } cases[] = {
      {"song", "Abba", "Waterloo", "/m/a.mp3", "Abba - Waterloo"},
      {"song", "Abba", "", "/m/a.mp3", "Abba - "},
      {"song", "", "Waterloo", "/m/a.mp3", "Waterloo"},
      {"song", "", "", "C:\\Music\\Abba - Waterloo.mp3", "Abba - Waterloo"},
      {"song", "", "", "/music/folder/", "folder"},
      {"song", "", "", "/music/a.b.c.mp3", "a.b.c"},
      {"song", "", "", "", ""},
      {"selfie", "Abba", "", "", "Selfie"},
      {"server", "", "", "", "Ovalis"},
      {"message", "", "", "", "Message"},
      {"", "", "", "", "Message"},
  };
  for (const Case& c : cases) {
    RequestItem r;
    r.kind = QString::fromUtf8(c.kind);
    r.artist = QString::fromUtf8(c.artist);
    r.title = QString::fromUtf8(c.title);
    r.file = QString::fromUtf8(c.file);
    EXPECT_EQ(r.headline(), QString::fromUtf8(c.headline)) << c.file;
  }
  SongItem s;
  s.file = QStringLiteral("a.b.c.mp3");
  EXPECT_EQ(s.display(), QStringLiteral("a.b.c"));
  // No key change gives no text at all, and a positive one carries an explicit plus sign.
  EXPECT_EQ(keyTextFor(0), QString());
  EXPECT_EQ(keyTextFor(2), QStringLiteral("key +2"));
  EXPECT_EQ(keyTextFor(-3), QStringLiteral("key -3"));
}

// Numbers become 64-bit integers cut toward zero, so 12.7 gives 12 and -3.9 gives -3. Too large a
// value is clamped: 1e300 becomes the maximum. Booleans keep their type, and a null still leaves
// its key in the map.
TEST(Records, JsonObjectNumbers) {
  auto m = jsonObject(b(R"({"a":12.7,"b":true,"c":-3.9,"d":"x","e":null,"f":[1],"g":1e300})"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->value(QStringLiteral("a")).toLongLong(), 12);
  EXPECT_EQ(m->value(QStringLiteral("a")).typeId(), QMetaType::LongLong);
  EXPECT_EQ(m->value(QStringLiteral("b")).typeId(), QMetaType::Bool);
  EXPECT_EQ(m->value(QStringLiteral("c")).toLongLong(), -3);
  EXPECT_EQ(m->value(QStringLiteral("d")).toString(), QStringLiteral("x"));
  EXPECT_TRUE(m->contains(QStringLiteral("e")));
  EXPECT_EQ(m->value(QStringLiteral("g")).toLongLong(), std::numeric_limits<qint64>::max());
  EXPECT_FALSE(jsonObject(b("[1]")));
  EXPECT_FALSE(jsonObject(b("{")));
}

}  // namespace
