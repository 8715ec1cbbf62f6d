/*
 * Gives tests scratch directories, shell commands with captured output, fixture paths and small
 * file helpers. Most failures come back as plain values, such as an empty string or list, so a
 * test has to check what it got; a scratch directory that cannot be made throws instead.
 */
#include "support/testkit.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace testkit {

TempDir::TempDir() : TempDir(false) {}

TempDir::TempDir(bool in_memory) {
  std::string tmpl = in_memory && std::filesystem::is_directory("/dev/shm") ? "/dev/shm/ovc-test.XXXXXX"
                                                                            : "/tmp/ovc-test.XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable string.
  char* p = mkdtemp(tmpl.data());
  if (!p) throw std::runtime_error("mkdtemp failed");
  path_ = p;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

CommandResult run(const std::string& command_line) {
  CommandResult r;
  FILE* f = popen(command_line.c_str(), "r");
  if (!f) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
  int st = pclose(f);
  // A command ended by a signal gets 128 plus its number, as shells report it: signal 9 gives 137.
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  else if (WIFSIGNALED(st)) r.status = 128 + WTERMSIG(st);
  return r;
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    // Closes the quotes, adds an escaped quote and opens them again, so it's becomes 'it'\''s'.
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

std::string fixtures_dir() { return OVC_FIXTURES_DIR; }

std::string fixture(const std::string& generator, const std::string& name) {
  return fixtures_dir() + "/" + generator + "/" + name;
}

std::string tests_source_dir() { return OVC_TESTS_SOURCE_DIR; }

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

void make_sized_file(const std::string& path, size_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (size == 0) return;
  // Writing just the last byte sets the length: for size 1000 it goes to offset 999, and the gap
  // before it reads as zeros.
  f.seekp(static_cast<std::streamoff>(size) - 1);
  f.put('\0');
}

double reference_seconds(const std::string& name) {
  std::ifstream in(fixture("audio", "lengths.txt"));
  std::string n;
  double s;
  while (in >> n >> s)
    if (n == name) return s;
  ADD_FAILURE() << "no reference for " << name;
  return -1;
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // The order of entries is unspecified, and a directory that cannot be opened gives an empty
  // list.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file()) out.push_back(e.path().string());
  return out;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace testkit
