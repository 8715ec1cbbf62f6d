/*
 * Checks how a machine's identifying text is found and turned into an id. read_machine_uuid goes
 * through a list of files and returns the text of the first usable one, or "unknown" when there is
 * none. machine_id_for derives 48 letters and digits from that text, compared here with a Python
 * calculation, and machine_id joins both steps for the system's files.
 */
#include "foundation/machine_id.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/testkit.h"

namespace {

// The derivation written out independently, in Python.
std::string python_id(const std::string& uuid) {
  // The text goes through a file read in binary mode, so neither the shell nor a text encoding can
  // change its bytes.
  testkit::TempDir dir;
  testkit::write_file(dir.file("uuid"), uuid);
  // Two 32-byte digests give 64 bytes, of which the first 48 are used. Each picks a character by
  // its remainder modulo 36: byte 40 gives 4, which is E. The empty end keeps a line break out of
  // the result.
  const char* script =
      "import hashlib,sys\n"
      "u=open(sys.argv[1],'rb').read()\n"
      "a='ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'\n"
      "d=hashlib.sha256(b'Ovl machine id|0|'+u).digest()+hashlib.sha256(b'Ovl machine id|1|'+u).digest()\n"
      "print(''.join(a[b%36] for b in d[:48]),end='')\n";
  testkit::write_file(dir.file("id.py"), script);
  return testkit::run("/usr/bin/python3 " + dir.file("id.py") + " " + dir.file("uuid")).out;
}

TEST(MachineId, DerivesFortyEightLettersAndDigits) {
  for (const char* uuid : {"unknown", "4c4c4544-0035-5610-8052-b4c04f4e3132",
                           "0123456789abcdef0123456789abcdef", "caf\xc3\xa9"}) {
    std::string id = ovc::machine_id_for(uuid);
    EXPECT_EQ(id, python_id(uuid)) << uuid;
    ASSERT_EQ(id.size(), 48u);
    for (char c : id) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << id;
  }
  EXPECT_NE(ovc::machine_id_for("a"), ovc::machine_id_for("b"));
}

TEST(MachineId, ReadsTheFirstUsableFile) {
  testkit::TempDir dir;
  const std::string good = dir.file("good"), second = dir.file("second");
  testkit::write_file(good, "0123456789abcdef0123456789abcdef\n");
  testkit::write_file(second, "fedcba9876543210fedcba9876543210\n");
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  // The length limit lies between 127 bytes, accepted, and 128, refused. A null want stands for
  // the 127-byte text, which is built in the loop. Refused first files must lead to the second
  // file's text, without waiting on the FIFO.
  struct Case {
    const char* what;
    std::string first;  // contents of the first file; a path of its own when it starts with /
    const char* want;
  } cases[] = {
      {"usable", "0123456789abcdef0123456789abcdef\n", "0123456789abcdef0123456789abcdef"},
      {"no line end", "abc", "abc"},
      {"127 bytes", std::string(127, 'x'), nullptr},
      {"128 bytes", std::string(128, 'x'), "fedcba9876543210fedcba9876543210"},
      {"very long", std::string(5000, 'x'), "fedcba9876543210fedcba9876543210"},
      {"empty", "", "fedcba9876543210fedcba9876543210"},
      {"line end only", "\n", "fedcba9876543210fedcba9876543210"},
      {"first boot", "uninitialized\n", "fedcba9876543210fedcba9876543210"},
      {"missing", std::string("/").append(dir.file("absent")), "fedcba9876543210fedcba9876543210"},
      {"folder", std::string("/").append(dir.file("folder")), "fedcba9876543210fedcba9876543210"},
      {"fifo", std::string("/").append(dir.file("fifo")), "fedcba9876543210fedcba9876543210"},
  };
  for (const Case& c : cases) {
    std::string first = dir.file("first");
    if (!c.first.empty() && c.first[0] == '/') {
      // Drops the slash put in front as a marker, leaving the path itself.
      first = c.first.substr(1);
    } else {
      testkit::write_file(first, c.first);
    }
    std::string want = c.want ? c.want : std::string(127, 'x');
    EXPECT_EQ(ovc::read_machine_uuid({first, second}), want) << c.what;
  }
  // Neither path gives a text, so the fallback is used; the empty list below ends the same way.
  EXPECT_EQ(ovc::read_machine_uuid({dir.file("absent"), dir.file("folder")}), "unknown");
  EXPECT_EQ(ovc::read_machine_uuid({}), "unknown");
}

TEST(MachineId, UsesTheSystemFiles) {
  std::string uuid = ovc::read_machine_uuid({"/etc/machine-id", "/var/lib/dbus/machine-id"});
  EXPECT_EQ(ovc::machine_id(), ovc::machine_id_for(uuid));
  EXPECT_EQ(ovc::machine_id(), ovc::machine_id());
  std::string etc = testkit::slurp("/etc/machine-id");
  // 33 bytes are 32 characters and a line end. With any other size, or no file, the direct
  // comparison is left out.
  if (etc.size() == 33) {
    EXPECT_EQ(uuid, etc.substr(0, 32));
    EXPECT_EQ(ovc::machine_id(), python_id(etc.substr(0, 32)));
  }
}

}  // namespace
