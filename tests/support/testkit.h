// Small helpers shared by the test programs.
#pragma once

#include <string>
#include <vector>

namespace testkit {

// A fresh folder under /tmp, removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  // In memory (/dev/shm) where the machine has it: for tests that make many
  // databases and whose syncs would otherwise wait on the disk.
  explicit TempDir(bool in_memory);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct CommandResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
};

struct MemoryDir : TempDir {
  MemoryDir() : TempDir(true) {}
};

// Runs a shell command line with /bin/sh -c and captures its standard output.
CommandResult run(const std::string& command_line);

// Quotes a text for a shell command line.
std::string shell_quote(const std::string& s);

// Where the fixture generators wrote their files: fixtures_dir() + "/" + generator name.
std::string fixtures_dir();
std::string fixture(const std::string& generator, const std::string& name);
// The length in seconds an outside reader gave for an "audio" fixture (its
// lengths.txt); -1, failing the test, when the fixture is not listed there.
double reference_seconds(const std::string& name);

// The source folder of the tests (for the stand-in service and scripts).
std::string tests_source_dir();

bool write_file(const std::string& path, const std::string& bytes);
// A sparse file of the given size (zero bytes), with its folders made.
void make_sized_file(const std::string& path, size_t size = 4096);
std::string slurp(const std::string& path);
// The regular files in a folder, in no set order; none when it is missing.
std::vector<std::string> files_in(const std::string& dir);

}  // namespace testkit
