/*
 * Feeds texts of an update information file to parse_latest and checks the UpdateInfo it fills, or
 * the reason it gives for refusing. Most tests start from one minimal good text and append lines
 * to it, which works because a later line replaces an earlier one with the same key. The last
 * tests cover version_number, which packs a dotted version into one integer, and trim. No network
 * or disk is used.
 */
#include "service/update_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using ovc::parse_latest;
using ovc::UpdateInfo;

const std::string kHash(64, 'a');
// The least that parse_latest accepts: a version, an https address and a 64-digit hash. It ends in
// a newline so that tests can append further lines.
const std::string kGood =
    "version=1203\nurl=https://example.test/Ovalis-1.2.3.tar.gz\nsha256=" + kHash + "\n";
const std::string kDefaultPage = std::string("https://") + OVC_UPDATE_HOST + OVC_UPDATE_NOTES_PATH;

TEST(ParseLatest, ReadsEveryKey) {
  // Spaces around the first "=" are dropped and later ones belong to the value. The hash comes
  // back in lower case, an empty note is left out, and comments, unknown keys and lines without
  // "=" are passed over.
  const std::string text =
      "# newest release\n"
      "version = 10512\n"
      "display=10.5.12 beta\n"
      "url=https://example.test/p?a=b\n"
      "sha256=" + std::string(64, 'C') + "\n"
      "size=123456789012\n"
      "page=https://example.test/new\n"
      "notes=first\n"
      "notes=\n"
      "notes=second = with equals\n"
      "unknown=ignored\n"
      "no equals sign here\n";
  UpdateInfo info;
  std::string err;
  ASSERT_TRUE(parse_latest(text, info, &err)) << err;
  EXPECT_EQ(info.version, 10512);
  EXPECT_EQ(info.display, "10.5.12 beta");
  EXPECT_EQ(info.url, "https://example.test/p?a=b");
  EXPECT_EQ(info.sha256, std::string(64, 'c'));
  EXPECT_EQ(info.size, 123456789012u);
  EXPECT_EQ(info.page, "https://example.test/new");
  ASSERT_EQ(info.notes.size(), 2u);
  EXPECT_EQ(info.notes[0], "first");
  EXPECT_EQ(info.notes[1], "second = with equals");
}

TEST(ParseLatest, CrLfAndMissingFinalNewlineParseLikeLf) {
  std::string crlf;
  for (char c : kGood) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // Cuts the newline after the hash, so the last line ends with the text itself.
  std::string unterminated = kGood.substr(0, kGood.size() - 1);
  for (const std::string& text : {crlf, unterminated}) {
    UpdateInfo info;
    ASSERT_TRUE(parse_latest(text, info)) << text;
    EXPECT_EQ(info.version, 1203);
    EXPECT_EQ(info.sha256, kHash);
  }
}

// Without a display line the text is made from the number: 1203 becomes "1.2.3". A page that isn't
// https is replaced by the default and doesn't cause a refusal.
TEST(ParseLatest, DefaultsDisplayAndPage) {
  struct Case {
    std::string extra;
    std::string page;
  } cases[] = {
      {"", kDefaultPage},
      {"page=http://example.test/new\n", kDefaultPage},
      {"page=ftp://example.test/new\n", kDefaultPage},
      {"page=https://example.test/new\n", "https://example.test/new"},
  };
  for (const Case& c : cases) {
    UpdateInfo info;
    ASSERT_TRUE(parse_latest(kGood + c.extra, info));
    EXPECT_EQ(info.display, "1.2.3");
    EXPECT_EQ(info.page, c.page) << c.extra;
  }
}

TEST(ParseLatest, RefusesWhatASafeDownloadLacks) {
  const std::string url = "url=https://example.test/p\n";
  const std::string hash = "sha256=" + kHash + "\n";
  struct Case {
    std::string text;
    const char* err;
  } cases[] = {
      {"", "no version"},
      {url + hash, "no version"},
      {"version=0\nurl=http://x\n", "no version"},
      {"version=-5\n" + url + hash, "no version"},
      {"version=abc\n" + url + hash, "no version"},
      {"Version=1203\n" + url + hash, "no version"},
      {"version=1203\nurl=http://example.test/p\n" + hash, "no https url"},
      {"version=1203\n" + hash, "no https url"},
      {"version=1203\nurl=HTTPS://example.test/p\n" + hash, "no https url"},
      {"version=1203\n" + url, "no sha256"},
      {"version=1203\n" + url + "sha256=" + std::string(63, 'a') + "\n", "no sha256"},
      {"version=1203\n" + url + "sha256=" + std::string(65, 'a') + "\n", "no sha256"},
      {"version=1203\n" + url + "sha256=" + std::string(63, 'a') + "g\n", "no sha256"},
  };
  for (const Case& c : cases) {
    UpdateInfo info;
    std::string err;
    EXPECT_FALSE(parse_latest(c.text, info, &err)) << c.text;
    EXPECT_EQ(err, c.err) << c.text;
  }
  UpdateInfo info;
  // The reason is optional, so a null pointer must not be written through.
  EXPECT_FALSE(parse_latest("", info, nullptr));
}

TEST(ParseLatest, LastValueWinsAndResetsFirst) {
  UpdateInfo info;
  // Values left from an earlier parse must not survive: the text has no notes or size, so both
  // have to come back empty.
  info.notes.push_back("stale");
  info.size = 7;
  ASSERT_TRUE(parse_latest("version=1\n" + kGood + "display=a\ndisplay=b\n", info));
  EXPECT_EQ(info.version, 1203);
  EXPECT_EQ(info.display, "b");
  EXPECT_TRUE(info.notes.empty());
  EXPECT_EQ(info.size, 0u);
}

TEST(ParseLatest, NumbersReadLeadingDigitsAndSaturate) {
  struct Case {
    std::string version, size;
    int32_t want_version;
    uint64_t want_size;
  } cases[] = {
      {"1203abc", "12 MB", 1203, 12},
      {"+1203", "MB", 1203, 0},
      {"99999999999999999999", "99999999999999999999999", std::numeric_limits<int32_t>::max(),
       std::numeric_limits<uint64_t>::max()},
      {"2147483647", "18446744073709551615", 2147483647, 18446744073709551615u},
  };
  for (const Case& c : cases) {
    UpdateInfo info;
    ASSERT_TRUE(parse_latest(kGood + "version=" + c.version + "\nsize=" + c.size + "\n", info));
    EXPECT_EQ(info.version, c.want_version) << c.version;
    EXPECT_EQ(info.size, c.want_size) << c.size;
  }
  UpdateInfo info;
  std::string err;
  // The version saturates at the lower end too, and is stored even though the parse is refused.
  EXPECT_FALSE(parse_latest("version=-99999999999999\n", info, &err));
  EXPECT_EQ(info.version, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(err, "no version");
}

// The number is major * 1000 + minor * 100 + patch, so 1.2.3 gives 1203. The minor part may not
// pass 9, nor the patch 99: 1.10.0 would otherwise give 2000, the same as 2.0.0. Text that doesn't
// fit gives 0, and anything after a third part is ignored.
TEST(VersionNumber, Examples) {
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {
      {"1.2.3", 1203},  {"2", 2000},     {"3.1", 3100},   {"1.2.3.4", 1203}, {"1.2.3.x", 1203},
      {"0.9.99", 999},  {"1.10.0", 0},   {"1.2.100", 0},  {"1..3", 0},       {"1.2.", 0},
      {"1.", 0},        {".1", 0},       {"1.2b", 0},     {"", 0},           {"-1.2.3", 0},
      {" 1.2.3", 0},    {"99999999999.0.0", std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(ovc::version_number(c.text), c.want) << c.text;
}

TEST(Trim, StripsAsciiWhiteSpaceOnly) {
  EXPECT_EQ(ovc::trim(" \t\r\n\v\fa b\f\v\n\r\t "), "a b");
  EXPECT_EQ(ovc::trim(" \t "), "");
  // These two bytes are a no-break space in UTF-8, which must stay.
  EXPECT_EQ(ovc::trim("\xc2\xa0x"), "\xc2\xa0x");
}

}  // namespace
