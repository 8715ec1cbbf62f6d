/*
 * Checks how ovc::signed_by judges a package by the detached signature beside it, stored under the
 * package's path plus .p7s, and by the organisation the caller expects. The tests copy fixtures
 * into a temporary directory, call the function and compare its verdict and error text. The
 * trusted root is set through a free function and so outlives a test object; SetUp installs the
 * test root and TearDown undoes that, which keeps one test's root from reaching the next.
 */
#include "foundation/code_signature.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/testkit.h"

namespace {

std::string pki(const std::string& name) { return testkit::fixture("pki", name); }

class SignedBy : public ::testing::Test {
 protected:
  void SetUp() override { ovc::set_update_root_for_tests(testkit::slurp(pki("root.pem"))); }
  void TearDown() override { ovc::set_update_root_for_tests(""); }

  // The package and, unless `signature` is empty, that fixture as its .p7s.
  std::string place(const std::string& signature) {
    std::string path = dir_.file("Ovalis-1203.tar.gz");
    EXPECT_TRUE(testkit::write_file(path, testkit::slurp(pki("package.tar.gz"))));
    // Several cases share one directory, so a .p7s from the case before may still lie there.
    // Without the unlink the "no signature" case would be judged by its predecessor's file.
    if (signature.empty()) {
      unlink((path + ".p7s").c_str());
    } else {
      EXPECT_TRUE(testkit::write_file(path + ".p7s", testkit::slurp(pki(signature))));
    }
    return path;
  }

  testkit::TempDir dir_;
};

TEST_F(SignedBy, AcceptsTheMakersSignatureWhateverTheSpellingOfItsName) {
  const std::string path = place("sig_signer.p7s");
  // Case, spaces and punctuation don't count: "KESTREL-WORKS!" and " Kestrel.Works " both come
  // down to kestrelworks.
  for (const char* expected : {"Kestrel Works", "kestrelworks", "KESTREL-WORKS!", " Kestrel.Works "}) {
    std::string err = "untouched";
    EXPECT_TRUE(ovc::signed_by(path, expected, &err)) << expected << ": " << err;
  }
  EXPECT_TRUE(ovc::signed_by(path, "Kestrel Works", nullptr));
}

TEST_F(SignedBy, NamesBothOrganisationsWhenAnotherSigned) {
  // "Kestrel Work" is one letter short and fails, so the whole name has to match, not just its
  // beginning. In the last case the two bytes of the accented letter drop out, which leaves
  // kestrelwrks against kestrelworks.
  struct Case {
    const char* signature;
    const char* expected;
    const char* err;
  } cases[] = {
      {"sig_other.p7s", "Kestrel Works", "it's signed by \"Magpie Software\", not \"Kestrel Works\""},
      {"sig_noorg.p7s", "Kestrel Works", "it's signed by \"\", not \"Kestrel Works\""},
      // The subject's first organisation is a parent company, not the signer.
      {"sig_signer.p7s", "Parent Holdings", "it's signed by \"kestrel-WORKS.\", not \"Parent Holdings\""},
      {"sig_signer.p7s", "Kestrel Work", "it's signed by \"kestrel-WORKS.\", not \"Kestrel Work\""},
      // Bytes above 127 are dropped, not folded.
      {"sig_signer.p7s", "Kestrel W\xc3\xb6rks", "it's signed by \"kestrel-WORKS.\", not \"Kestrel W\xc3\xb6rks\""},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_FALSE(ovc::signed_by(place(c.signature), c.expected, &err)) << c.signature;
    EXPECT_EQ(err, c.err);
  }
}

TEST_F(SignedBy, RefusesWhatCannotBeTrusted) {
  const std::string invalid = "its signature isn't valid (";
  struct Case {
    const char* what;
    const char* signature;
    std::string err;  // a prefix when it ends in "("
  } cases[] = {
      {"root of another maker", "sig_outsider.p7s", invalid + "20)"},
      {"chain left out", "sig_nochain.p7s", invalid + "20)"},
      {"e-mail signer", "sig_email.p7s", invalid + "26)"},
      {"signer without any usage", "sig_noeku.p7s", invalid + "26)"},
      {"PEM in place of DER", "sig_pem.p7s", "it can't be checked"},
      {"content inside the signature", "sig_embedded.p7s", "it can't be checked"},
      {"not a signature at all", "package.tar.gz", "it can't be checked"},
      {"no signature", "", "it isn't signed"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_FALSE(ovc::signed_by(place(c.signature), "Kestrel Works", &err)) << c.what;
    EXPECT_EQ(err, c.err) << c.what;
  }
}

TEST_F(SignedBy, RefusesAChangedPackage) {
  const std::string path = place("sig_signer.p7s");
  std::string bytes = testkit::slurp(path);
  // Flipping the lowest bit is sure to change the byte while the length stays the same. The
  // package fixture must not be empty, or the last offset would wrap around.
  for (size_t at : {size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    ASSERT_TRUE(testkit::write_file(path, changed));
    std::string err;
    EXPECT_FALSE(ovc::signed_by(path, "Kestrel Works", &err));
    // rfind with position 0 looks at the start only, so the number after the bracket stays open;
    // the next check merely rules out 0.
    EXPECT_EQ(err.rfind("its signature isn't valid (", 0), 0u) << err;
    EXPECT_NE(err, "its signature isn't valid (0)");
  }
  // The signed bytes are still there as an intact beginning, yet one byte more must spoil the
  // match. Putting the old bytes back then shows that the content caused the refusals, not the
  // rewriting.
  ASSERT_TRUE(testkit::write_file(path, bytes + "x"));
  EXPECT_FALSE(ovc::signed_by(path, "Kestrel Works", nullptr));
  ASSERT_TRUE(testkit::write_file(path, bytes));
  EXPECT_TRUE(ovc::signed_by(path, "Kestrel Works", nullptr));
}

TEST_F(SignedBy, RefusesMissingAndOddFiles) {
  std::string err;
  EXPECT_FALSE(ovc::signed_by(dir_.file("absent.tar.gz"), "Kestrel Works", &err));
  EXPECT_EQ(err, "the file isn't there");
  EXPECT_FALSE(ovc::signed_by("", "Kestrel Works", &err));
  EXPECT_EQ(err, "the file isn't there");

  const std::string path = place("sig_signer.p7s");
  // A signature file that exists but is empty gives a different message from one that is absent,
  // which reads "it isn't signed".
  ASSERT_TRUE(testkit::write_file(path + ".p7s", ""));
  EXPECT_FALSE(ovc::signed_by(path, "Kestrel Works", &err));
  EXPECT_EQ(err, "it can't be checked");

  ASSERT_EQ(mkdir(dir_.file("folder").c_str(), 0700), 0);
  EXPECT_FALSE(ovc::signed_by(dir_.file("folder"), "Kestrel Works", &err));
  EXPECT_EQ(err, "it can't be checked");
}

TEST_F(SignedBy, TrustsOnlyTheBuiltInRootByDefault) {
  const std::string path = place("sig_signer.p7s");
  // The same files pass under the root from SetUp, so here the root alone decides.
  ovc::set_update_root_for_tests("");
  std::string err;
  EXPECT_FALSE(ovc::signed_by(path, "Kestrel Works", &err));
  EXPECT_EQ(err, "its signature isn't valid (20)");
  // The foreign root does not vouch for the maker's signer either.
  ovc::set_update_root_for_tests(testkit::slurp(pki("foreign.pem")));
  EXPECT_FALSE(ovc::signed_by(path, "Kestrel Works", &err));
  EXPECT_EQ(err, "its signature isn't valid (20)");
}

}  // namespace
