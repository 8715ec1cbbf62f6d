// The system's machine identifier files are readable by every user, unlike the
// firmware's UUID, which only root may read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/machine_id.h"
#include "foundation/sha256.h"

namespace ovc {

namespace {

constexpr size_t kMaxUuidBytes = 127;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One identifier file, or an empty text when it can't be used.
std::string read_one(const std::string& path) {
  // Non-blocking, so that a FIFO put in its place cannot stall a sign-in.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "";
  std::string text;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // Room for the line end and one byte more, to notice an over-long one.
    char buf[kMaxUuidBytes + 2];
    size_t n = 0;
    while (n < sizeof buf) {
      ssize_t r = read(fd, buf + n, sizeof buf - n);
      if (r < 0) {
        n = 0;
        break;
      }
      if (r == 0) break;
      n += static_cast<size_t>(r);
    }
    text.assign(buf, n);
  }
  close(fd);
  size_t b = 0, e = text.size();
  while (b < e && is_space(text[b])) ++b;
  while (e > b && is_space(text[e - 1])) --e;
  text = text.substr(b, e - b);
  if (text.size() > kMaxUuidBytes || text == "uninitialized") return "";
  return text;
}

}  // namespace

std::string read_machine_uuid(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::string uuid = read_one(path);
    if (!uuid.empty()) return uuid;
  }
  return "unknown";
}

std::string machine_id_for(std::string_view uuid) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string id;
  for (int i = 0; id.size() < 48; ++i) {
    std::string hex = sha256_hex("Ovl machine id|" + std::to_string(i) + "|" + std::string(uuid));
    for (size_t p = 0; p + 1 < hex.size() && id.size() < 48; p += 2) {
      int byte = nibble(hex[p]) * 16 + nibble(hex[p + 1]);
      id += kAlphabet[byte % 36];
    }
  }
  return id;
}

std::string machine_id() {
  return machine_id_for(read_machine_uuid({"/etc/machine-id", "/var/lib/dbus/machine-id"}));
}

}  // namespace ovc
