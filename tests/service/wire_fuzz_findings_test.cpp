// Replays every input the fuzzers of the service's answers, the sign-in
// answer, session.dat and the update information file ever flagged, and a few
// answers of each kind, through the same checks the fuzzers make.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/update_info_harness.h"
#include "fuzz/wire_harness.h"
#include "support/testkit.h"

namespace {

// Runs body on the inline samples first, then on each regular file found directly in
// fuzz/regressions/<target>; subfolders aren't entered.
template <class Body>
void replay(const std::string& target, const std::vector<std::string>& samples, Body body) {
  std::vector<std::string> inputs = samples;
  // With an error code the iterator doesn't throw: a folder that is missing gives an empty range,
  // and the samples still run.
  std::error_code ec;
  for (const auto& e :
       std::filesystem::directory_iterator(testkit::tests_source_dir() + "/fuzz/regressions/" + target, ec))
    if (e.is_regular_file()) inputs.push_back(testkit::slurp(e.path().string()));
  for (const std::string& bytes : inputs) {
    // A failing check prints at most the first 80 bytes of the input that caused it.
    SCOPED_TRACE(bytes.substr(0, 80));
    body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
}

using namespace std::string_literals;

const std::string kToken(64, 'a');

}  // namespace

TEST(WireFuzzFindings, AnswersAndRequestLines) {
  // The s suffix keeps the NUL in samples such as "\x01\x00msg="; as a plain literal the text
  // would end there. "\x02\x01" stands apart from "DAYSLEFT" because D and A are hex digits and
  // would join the escape. After 398 x's the three-byte euro sign fills bytes 398 to 400 of the
  // message, so a cut at 400 would split it.
  replay("wire_fuzz",
         {"", "\x01\x00msg=Please sign in\n"s, "\x02\x01" "DAYSLEFT:365\nREQUESTS:2|1\n",
          "12\t1700000000\tguest-1\t10.0.0.1\t3\t4a6f\tsong.mp3\t2f612f622e6d7033\t416e6e\t-2\t6869\n"
          "99999999999999999999\t-1\t\t\t+7\t\t\t\t\t\t\r\n-4\t0\tg\t\t0\t\t\t\t\t0\t\n",
          "\x05\x00msg="s + std::string(500, '\xa9') + "\n", "\x05\x00msg="s + std::string(398, 'x') + "\xe2\x82\xac\n",
          "4a6g", " \t-0012abc"},
         fuzz::wire_one_input);
}

TEST(WireFuzzFindings, SignInAnswers) {
  replay("login_fuzz",
         {"", "\x00token="s + kToken + "\nbase=https://mydj.tunedeck.test\n",
          "\x00token="s + kToken + "\r\nbase=https://dj\r\n", "\x00token="s + kToken + "\nbase=https://\n",
          "\x00token="s + kToken + "x\nbase=https://a.b\n", "\x03msg=Wrong user name or password\n"},
         fuzz::login_one_input);
}

TEST(WireFuzzFindings, SessionFiles) {
  // The full sample has eight lines after which nothing follows; the others add a line, change the
  // version mark or end one newline short.
  replay("session_fuzz",
         {"", "v1\ndj\npw\n" + kToken + "\nhttps://mydj.tunedeck.test\nmydj\nlive\n1700000000\n",
          "v1\ndj\n\n\n\n\ndev\n-99999999999999999999\nextra\n", "v1\n\n\n\n\n\n\n\n", "v2\n\n\n\n\n\n\n\n",
          "v1\n\n\n\n\n\n\n"},
         fuzz::session_one_input);
}

TEST(WireFuzzFindings, UpdateInformationFiles) {
  replay("update_info_fuzz",
         {"", "version=1.2.3\nurl=https://x/y.dmg\nsha256=" + std::string(64, '0') + "\n",
          "version=99999999999.0.0\r\nurl=http://x\r\n"},
         fuzz::update_info_one_input);
}
