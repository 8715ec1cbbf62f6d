// A library of real media for the benchmarks: the originals of make_media.sh
// (songs of minutes made by real encoders) copied byte for byte into many
// separate files under artist and album folders, ten to a folder.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

struct MediaFile {
  std::string path;
  std::string ext;  // of the original, lower case with the dot
  int reference;    // whole seconds
};

// A real copy: read and written, never linked or cloned.
inline bool copy_bytes(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  static std::vector<char> buf(1 << 20);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (::write(out, buf.data(), static_cast<size_t>(n)) != n) {
      ok = false;
      break;
    }
  }
  ::close(in);
  ::close(out);
  return ok;
}

// Makes (or finds from an earlier run) DIR/originals and DIR/library-FILES,
// and returns the files of the library with their reference lengths.
inline std::vector<MediaFile> media_library(const std::string& dir, size_t files, std::string* root_out) {
  namespace fs = std::filesystem;
  const std::string originals = dir + "/originals";
  const std::string script = std::string(OVC_BENCH_SOURCE_DIR) + "/make_media.sh";
  if (std::system(("bash '" + script + "' '" + originals + "' >/dev/null 2>&1").c_str()) != 0) {
    std::fprintf(stderr, "%s failed\n", script.c_str());
    return {};
  }
  std::vector<std::pair<std::string, int>> sources;
  {
    std::ifstream lengths(originals + "/lengths.txt");
    std::string name;
    int seconds;
    while (lengths >> name >> seconds) sources.emplace_back(name, seconds);
  }
  if (sources.empty()) return {};

  static const char* const kGenres[] = {"Pop", "Rock", "Karaoke", "Soul", "Dance"};
  static const char* const kWords[] = {"Love", "Night", "Dance", "Heart", "Fire", "Dream", "Rain", "Summer",
                                       "Forever", "Baby", "Tonight", "Money", "Happy", "Crazy", "Light", "Home"};
  const std::string root = dir + "/library-" + std::to_string(files);
  if (root_out) *root_out = root;
  const bool made = fs::exists(root + ".complete");
  if (!made) {
    std::error_code ec;
    fs::remove_all(root, ec);
    std::printf("copying %zu files of real media into %s ...\n", files, root.c_str());
  }
  std::vector<MediaFile> out;
  for (size_t i = 0; i < files; ++i) {
    const auto& [src, ref] = sources[i % sources.size()];
    const size_t folder = i / 10;
    const std::string artist = "Artist " + std::to_string(folder / 4);
    const std::string dir_path = root + "/" + kGenres[folder % 5] + "/" + artist + "/Album " + std::to_string(folder);
    const std::string ext = src.substr(src.rfind('.'));
    const std::string name = std::to_string(i % 10 + 1) + " " + artist + " - " + kWords[i % 16] + " " +
                             kWords[(i / 16) % 16] + " " + std::to_string(i) + ext;
    const std::string path = dir_path + "/" + name;
    if (!made) {
      fs::create_directories(dir_path);
      if (!copy_bytes(originals + "/" + src, path)) {
        std::fprintf(stderr, "can't copy to %s\n", path.c_str());
        return {};
      }
    }
    out.push_back({path, ext, ref});
  }
  if (!made) std::ofstream(root + ".complete").put('\n');
  return out;
}

}  // namespace bench
