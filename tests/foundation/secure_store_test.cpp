/*
 * Checks the stored key and the envelopes made with it against a real keyring. secure_protect
 * creates the key on first use, while secure_unprotect and get_key with false just look for it.
 * Test bodies run in child processes that report success by exit status, and secret-tool shows
 * from outside what the keyring holds. A new child on the same service starts without a cached key
 * and so has to load it.
 */
#include "foundation/secure_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/testkit.h"

namespace {

using ovc::get_key;
using ovc::secure_protect;
using ovc::secure_unprotect;

// Returns false from the body instead of using a GoogleTest assertion, whose failure would be
// recorded in the child and never reach the parent.
#define CHECK(cond)                                                           \
  do {                                                                        \
    if (!(cond)) {                                                            \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      return false;                                                           \
    }                                                                         \
  } while (0)

// Every keyring step runs in a forked child under its own service name: the
// key is cached per process, and GLib's D-Bus threads do not survive a fork,
// so this process itself never touches the keyring.
bool in_child(const std::string& service, const std::function<bool()>& body,
              const char* bus = nullptr) {
  // Empties the output buffers before the fork; otherwise the child would inherit pending text and
  // print it a second time.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("OVC_KEYCHAIN_SERVICE", service.c_str(), 1);
    if (bus) setenv("DBUS_SESSION_BUS_ADDRESS", bus, 1);
    bool ok = body();
    std::fflush(nullptr);
    // _exit skips exit handlers and stream flushing, so the child doesn't run the parent's
    // cleanup. This is why the flush comes just before it.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  // A child killed by a signal counts as a failure, just like a non-zero status.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The process id keeps parallel runs apart. Call this in the parent: inside a child, getpid()
// would give a different name.
std::string service_name(const char* what) {
  return std::string("ovc-test.") + what + "." + std::to_string(getpid());
}

const std::string kAccount = "ffzpzxq-eqz";

std::string keyring_secret(const std::string& service) {
  return testkit::run("secret-tool lookup service " + testkit::shell_quote(service) +
                      " account " + kAccount + " 2>/dev/null")
      .out;
}

int keyring_items(const std::string& service) {
  std::string out = testkit::run("secret-tool search --all service " +
                                 testkit::shell_quote(service) + " account " + kAccount +
                                 " 2>&1")
                        .out;
  int n = 0;
  // Counts items by their label; ++at moves past the start of the last match so that the search
  // goes on.
  for (size_t at = 0; (at = out.find("label = Ovalis sign-in key", at)) != std::string::npos; ++at) {
    ++n;
  }
  return n;
}

// A well-formed envelope under some key, so that only the key decides.
std::string foreign_envelope() { return "OVK1" + std::string(64, '\x5a'); }

TEST(SecureStore, FirstProtectCreatesTheKeyAndReadingNeverDoes) {
  testkit::TempDir dir;
  const std::string service = service_name("first");
  const std::string log = dir.file("stderr");
  const std::string saved = dir.file("envelope");
  ASSERT_TRUE(in_child(service, [&] {
    setenv("OVC_DEBUG", "1", 1);
    // Sends the debug messages to a file the parent can read later. It must happen before the
    // first keyring call.
    CHECK(std::freopen(log.c_str(), "w", stderr));
    std::string key, plain = "untouched";
    CHECK(!get_key(key, false));
    // The envelope has a valid mark and the smallest valid length, 68 bytes, so it takes the
    // missing key to refuse it.
    CHECK(!secure_unprotect(foreign_envelope(), plain));
    CHECK(plain == "untouched");
    // Neither of the two reading calls may have created an item.
    CHECK(keyring_items(service) == 0);

    std::string envelope;
    CHECK(secure_protect("token and password", envelope));
    CHECK(secure_unprotect(envelope, plain));
    CHECK(plain == "token and password");
    CHECK(get_key(key, false));
    CHECK(key.size() == 64);
    CHECK(keyring_secret(service) == key);
    CHECK(testkit::write_file(saved, envelope));
    return true;
  }));
  EXPECT_EQ(keyring_items(service), 1);
  const std::string written = testkit::slurp(log);
  // The log must show the first lookup finding nothing and then the key being added, but must not
  // contain the key.
  EXPECT_NE(written.find("keychain: find key -> -1\n"), std::string::npos) << written;
  EXPECT_NE(written.find("keychain: add key -> 0\n"), std::string::npos) << written;
  EXPECT_EQ(written.find(keyring_secret(service)), std::string::npos);

  // A later process loads the same key from the keyring.
  EXPECT_TRUE(in_child(service, [&] {
    std::string plain;
    CHECK(secure_unprotect(testkit::slurp(saved), plain));
    CHECK(plain == "token and password");
    return true;
  }));
  EXPECT_EQ(keyring_items(service), 1);
}

TEST(SecureStore, EnvelopesAreFreshAndTamperProof) {
  EXPECT_TRUE(in_child(service_name("envelope"), [] {
    std::string empty;
    CHECK(secure_protect("", empty));
    // Even empty text takes one 16-byte block: 20 + 16 + 32 = 68.
    CHECK(empty.size() == 68);
    CHECK(empty.compare(0, 4, "OVK1") == 0);
    std::string plain = "x";
    CHECK(secure_unprotect(empty, plain));
    CHECK(plain.empty());

    // Sizes on both sides of a block boundary. 15 bytes fit one block, for 68 in all; 16 bytes
    // need a second one, for 84; 1000 bytes take 63 blocks, for 1060.
    for (size_t n : {1, 15, 16, 17, 1000}) {
      std::string bytes(n, '\0');
      for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7);
      std::string a, b, out;
      CHECK(secure_protect(bytes, a));
      CHECK(secure_protect(bytes, b));
      CHECK(a.size() == 20 + (n / 16 + 1) * 16 + 32);
      // Protecting the same bytes twice must give different envelopes, and both must open.
      CHECK(a != b);
      CHECK(secure_unprotect(a, out) && out == bytes);
      CHECK(secure_unprotect(b, out) && out == bytes);
    }

    std::string envelope;
    CHECK(secure_protect("secret", envelope));
    // Flips the lowest and the highest bit of every byte in turn, the four-byte mark included.
    // Each change must be refused, with the output left as it was.
    for (size_t i = 0; i < envelope.size(); ++i) {
      for (unsigned char bit : {0x01, 0x80}) {
        std::string changed = envelope;
        changed[i] = static_cast<char>(changed[i] ^ bit);
        std::string out = "kept";
        CHECK(!secure_unprotect(changed, out));
        CHECK(out == "kept");
      }
    }
    std::string out = "kept";
    // 67 bytes is one less than the smallest envelope.
    CHECK(!secure_unprotect(envelope.substr(0, 67), out));
    CHECK(!secure_unprotect(envelope.substr(0, envelope.size() - 1), out));
    CHECK(!secure_unprotect(envelope + "x", out));
    CHECK(!secure_unprotect("OVK2" + envelope.substr(4), out));
    CHECK(!secure_unprotect(std::string(), out));
    CHECK(out == "kept");
    return true;
  }));
}

TEST(SecureStore, AnotherServiceNameHasAnotherKey) {
  testkit::TempDir dir;
  const std::string saved = dir.file("envelope");
  const std::string first = service_name("one"), second = service_name("two");
  ASSERT_TRUE(in_child(first, [&] {
    std::string envelope;
    CHECK(secure_protect("bytes", envelope));
    return testkit::write_file(saved, envelope);
  }));
  EXPECT_TRUE(in_child(second, [&] {
    std::string envelope, out;
    // This service has no key yet. The second attempt, after secure_protect has made one, shows
    // that a different key is refused too.
    CHECK(!secure_unprotect(testkit::slurp(saved), out));
    CHECK(secure_protect("other", envelope));
    CHECK(!secure_unprotect(testkit::slurp(saved), out));
    return true;
  }));
  EXPECT_NE(keyring_secret(first), keyring_secret(second));
}

TEST(SecureStore, AKeyItemOfTheWrongLengthIsRefusedAndLeftAlone) {
  const std::string service = service_name("short");
  ASSERT_EQ(testkit::run("printf 0123456789 | secret-tool store --label=short service " +
                         testkit::shell_quote(service) + " account " + kAccount)
                .status,
            0);
  EXPECT_TRUE(in_child(service, [] {
    std::string key, envelope, out;
    // Even when allowed to create a key, get_key must neither accept the 10-character item nor
    // replace it: a new key would make envelopes under the old one unreadable.
    CHECK(!get_key(key, true));
    CHECK(!secure_protect("bytes", envelope));
    CHECK(envelope.empty());
    CHECK(!secure_unprotect(foreign_envelope(), out));
    return true;
  }));
  EXPECT_EQ(keyring_secret(service), "0123456789");
}

TEST(SecureStore, WithoutAKeyringNothingIsProtected) {
  testkit::TempDir dir;
  EXPECT_TRUE(in_child(service_name("nobus"), [&] {
    // Points HOME at an empty folder, so a key file written there as a fallback would be found by
    // the search below.
    setenv("HOME", dir.path().c_str(), 1);
    std::string key, envelope = "kept";
    CHECK(!secure_protect("bytes", envelope));
    CHECK(envelope == "kept");
    CHECK(!get_key(key, true));
    return true;
  }, "unix:path=/nonexistent/bus"));
  // Nothing was left behind in a file in place of the keyring.
  EXPECT_EQ(testkit::run("find " + testkit::shell_quote(dir.path()) + " -type f | wc -l").out, "0\n");
}

TEST(SecureStore, ConcurrentFirstUseMakesOneKey) {
  const std::string service = service_name("threads");
  EXPECT_TRUE(in_child(service, [] {
    std::atomic<int> good{0};
    // Sized before the threads start, so the references they hold to their own elements stay
    // valid.
    std::vector<std::string> envelopes(8);
    std::vector<std::thread> threads;
    for (auto& e : envelopes) {
      threads.emplace_back([&good, &e] {
        if (secure_protect("same", e)) ++good;
      });
    }
    for (auto& t : threads) t.join();
    CHECK(good == 8);
    // If threads had ended up with different keys, some of these envelopes would not open with the
    // one the process kept.
    for (const auto& e : envelopes) {
      std::string out;
      CHECK(secure_unprotect(e, out) && out == "same");
    }
    return true;
  }));
  // Counted from outside, so a second item that no envelope uses would be noticed as well.
  EXPECT_EQ(keyring_items(service), 1);
}

}  // namespace
