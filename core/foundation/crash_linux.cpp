#include "foundation/crash.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/dir_list.h"
#include "foundation/log.h"

namespace ovc {
namespace {

// Everything the handler reads is set up here beforehand: it must not
// allocate or take a lock, because the fault may have struck inside malloc
// or while a lock was held.
constexpr size_t kDirCap = 1024;
constexpr size_t kAltStackSize = 0x80000;
constexpr int kMaxFrames = 64;
constexpr size_t kKeep = 10;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

char g_dir[kDirCap];
struct sigaction g_prev[kSignalCount];
std::atomic_flag g_crashed = ATOMIC_FLAG_INIT;
// Seconds east of UTC; localtime_r takes the time-zone lock, so the handler
// uses the offset seen at the last install or error report.
std::atomic<long> g_utc_offset{0};
std::atomic<bool> g_coredump{false};
bool g_installed = false;
std::mutex g_mu;  // install and error reports; never taken by the handler

// A fixed buffer that formats without the C library's locale machinery.
class Out {
 public:
  Out(char* buf, size_t cap) : buf_(buf), cap_(cap) {}
  Out& put(const char* s) { return put(s, std::strlen(s)); }
  Out& put(const char* s, size_t n) {
    for (size_t i = 0; i < n && len_ < cap_; ++i) buf_[len_++] = s[i];
    return *this;
  }
  Out& ch(char c, size_t count = 1) {
    while (count-- && len_ < cap_) buf_[len_++] = c;
    return *this;
  }
  Out& dec(uint64_t v, size_t width = 0, char pad = '0') {
    char tmp[24];
    size_t n = 0;
    do {
      tmp[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    if (width > n) ch(pad, width - n);
    while (n) ch(tmp[--n]);
    return *this;
  }
  Out& hex(uint64_t v, size_t width = 0) {
    char tmp[20];
    size_t n = 0;
    do {
      tmp[n++] = "0123456789abcdef"[v & 15];
      v >>= 4;
    } while (v);
    if (width > n) ch('0', width - n);
    while (n) ch(tmp[--n]);
    return *this;
  }
  size_t size() const { return len_; }
  bool full() const { return len_ == cap_; }
  const char* data() const { return buf_; }
  // NUL-terminates, cutting the last byte when the buffer is full.
  const char* c_str() {
    buf_[len_ < cap_ ? len_ : cap_ - 1] = 0;
    return buf_;
  }

 private:
  char* buf_;
  size_t cap_;
  size_t len_ = 0;
};

void write_all(int fd, const char* p, size_t n) {
  while (n) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void write_text(int fd, const char* s) { write_all(fd, s, std::strlen(s)); }

void refresh_utc_offset() {
  ::tzset();  // localtime_r alone may keep a zone read long ago
  time_t now = ::time(nullptr);
  struct tm tm;
  if (::localtime_r(&now, &tm)) g_utc_offset.store(tm.tm_gmtoff);
}

// "%Y%m%d-%H%M%S" in local time.
void put_local_time(Out& o) {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  int64_t t = static_cast<int64_t>(ts.tv_sec) + g_utc_offset.load();
  int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  int64_t secs = t - days * 86400;
  // Days since 1970 to a civil date, proleptic Gregorian.
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t day = doy - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  int64_t year = yoe + era * 400 + (month <= 2);
  o.dec(static_cast<uint64_t>(year), 4).dec(static_cast<uint64_t>(month), 2);
  o.dec(static_cast<uint64_t>(day), 2).ch('-');
  o.dec(static_cast<uint64_t>(secs / 3600), 2).dec(static_cast<uint64_t>(secs / 60 % 60), 2);
  o.dec(static_cast<uint64_t>(secs % 60), 2);
}

// Creates a new report file named by the local time. A second report in the
// same second gets "_02", "_03", ... (sorting after the plain name, so the
// names keep their order of writing) instead of replacing the first.
int open_report(char* path, size_t cap) {
  char stamp[32];
  Out st(stamp, sizeof stamp);
  put_local_time(st);
  for (int n = 1; n < 100; ++n) {
    Out p(path, cap);
    p.put(g_dir).put("/ovc-").put(st.data(), st.size());
    if (n > 1) p.ch('_').dec(static_cast<uint64_t>(n), 2);
    p.put(".txt");
    if (p.full()) return -1;
    p.c_str();
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

const char* signal_text(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV (bad memory access)";
    case SIGBUS: return "SIGBUS (bad memory access)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGABRT: return "SIGABRT (aborted)";
    case SIGTRAP: return "SIGTRAP (trap)";
    default: return "signal";
  }
}

void write_system_report_line(int fd) {
  char buf[128];
  Out o(buf, sizeof buf);
  if (g_coredump.load())
    o.put("Linux's own report: coredumpctl info ").dec(static_cast<uint64_t>(::getpid()));
  else
    o.put("Linux's own report: a core file, as /proc/sys/kernel/core_pattern says");
  o.ch('\n');
  write_all(fd, o.data(), o.size());
}

void hand_on(int sig, siginfo_t* info, void* context) {
  int i = 0;
  while (i < kSignalCount && kSignals[i] != sig) ++i;
  if (i < kSignalCount) {
    const struct sigaction& prev = g_prev[i];
    if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
      ::sigaction(sig, &prev, nullptr);
      prev.sa_sigaction(sig, info, context);
      return;
    }
    if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler != SIG_DFL &&
        prev.sa_handler != SIG_IGN) {
      ::sigaction(sig, &prev, nullptr);
      prev.sa_handler(sig);
      return;
    }
  }
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  // Blocked while this handler runs; delivered with its default action as
  // soon as the handler returns.
  ::raise(sig);
}

void on_crash(int sig, siginfo_t* info, void* context) {
  int saved_errno = errno;
  if (!g_crashed.test_and_set()) {
    char path[kDirCap + 64];
    int fd = g_dir[0] ? open_report(path, sizeof path) : -1;
    if (fd >= 0) {
      char head[160];
      Out o(head, sizeof head);
      o.put("Ovalis crashed: ").put(signal_text(sig)).put(" at address 0x");
      // Only a fault raised by the kernel (si_code > 0) has an address; for
      // kill and abort the same bytes hold the sender's pid and uid.
      o.hex(info && info->si_code > 0 ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
      o.put("\n\n");
      write_all(fd, o.data(), o.size());
      write_stack(fd);
      write_text(fd, "\n");
      write_system_report_line(fd);
      ::close(fd);
    }
  }
  errno = saved_errno;
  hand_on(sig, info, context);
}

void prune_reports(const std::string& dir) {
  std::vector<DirEntry> entries;
  if (!list_dir(dir, entries)) return;
  std::vector<std::string> names;
  for (const auto& e : entries) {
    const std::string& n = e.name;
    if (!e.is_dir && n.size() >= 8 && n.compare(0, 4, "ovc-") == 0 &&
        n.compare(n.size() - 4, 4, ".txt") == 0)
      names.push_back(n);
  }
  if (names.size() <= kKeep) return;
  std::sort(names.begin(), names.end());
  for (size_t i = 0; i + kKeep < names.size(); ++i) ::unlink((dir + "/" + names[i]).c_str());
}

bool coredump_catches_crashes() {
  int fd = ::open("/proc/sys/kernel/core_pattern", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[256];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = 0;
  return buf[0] == '|' && std::strstr(buf, "systemd-coredump") != nullptr;
}

// The alternate signal stack of one thread and the one it replaced. The
// thread owns it: it goes back as it was when the engine shuts down on that
// thread or when the thread ends, so no other code (a sanitizer's thread
// teardown among them) is ever left holding memory that isn't its own.
class ThreadAltStack {
 public:
  ~ThreadAltStack() { restore(); }

  void install() {
    stack_t cur{};
    if (mem_ && ::sigaltstack(nullptr, &cur) == 0 && cur.ss_sp == mem_ && !(cur.ss_flags & SS_DISABLE)) return;
    restore();
    void* mem = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = kAltStackSize;
    if (::sigaltstack(&ss, &prev_) != 0) {
      ::munmap(mem, kAltStackSize);
      return;
    }
    mem_ = mem;
  }

  void restore() {
    if (!mem_) return;
    stack_t cur{};
    if (::sigaltstack(nullptr, &cur) != 0 || (cur.ss_flags & SS_ONSTACK)) return;
    // When the caller has put another stack in place since, that one stays.
    if (cur.ss_sp == mem_ && !(cur.ss_flags & SS_DISABLE)) {
      stack_t back = prev_;
      back.ss_flags &= SS_DISABLE;
      if (back.ss_flags & SS_DISABLE) back.ss_size = 0;
      if (::sigaltstack(&back, nullptr) != 0) return;
    }
    ::munmap(mem_, kAltStackSize);
    mem_ = nullptr;
  }

 private:
  void* mem_ = nullptr;
  stack_t prev_{};
};

thread_local ThreadAltStack t_alt_stack;

}  // namespace

void write_stack(int fd) {
  void* frames[kMaxFrames];
  int n = ::backtrace(frames, kMaxFrames);
  for (int i = 0; i < n; ++i) {
    char line[512];
    Out o(line, sizeof line - 1);  // one byte kept for the line end
    uintptr_t addr = reinterpret_cast<uintptr_t>(frames[i]);
    o.dec(static_cast<uint64_t>(i), 2, ' ').ch(' ');
    Dl_info di;
    if (::dladdr(frames[i], &di) && di.dli_fname) {
      const char* image = std::strrchr(di.dli_fname, '/');
      image = image ? image + 1 : di.dli_fname;
      size_t len = std::strlen(image);
      uintptr_t base = reinterpret_cast<uintptr_t>(di.dli_fbase);
      o.put(image, len).ch(' ', len < 24 ? 24 - len : 0);
      o.put(" 0x").hex(addr, 16).put("  load 0x").hex(base).put(" +0x").hex(addr - base);
      o.put("  ").put(di.dli_sname ? di.dli_sname : "");
    } else {
      o.put("? 0x").hex(addr, 16);
    }
    line[o.size()] = '\n';
    write_all(fd, line, o.size() + 1);
  }
}

void crash_install(const std::string& data_dir) {
  std::lock_guard<std::mutex> lock(g_mu);
  std::string dir = data_dir + "/crashes";
  ::mkdir(dir.c_str(), 0700);
  size_t n = std::min(dir.size(), kDirCap - 1);
  std::memcpy(g_dir, dir.data(), n);
  g_dir[n] = 0;
  refresh_utc_offset();
  g_coredump.store(coredump_catches_crashes());
  prune_reports(dir);

  t_alt_stack.install();
  // The first backtrace loads the unwinder with dlopen, which allocates.
  void* warm[4];
  ::backtrace(warm, 4);

  // Installing twice would save our own handler as the one to hand on to,
  // and a crash would then loop through it forever.
  if (g_installed) return;
  g_installed = true;
  struct sigaction act;
  std::memset(&act, 0, sizeof act);
  act.sa_sigaction = on_crash;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_ONSTACK | SA_SIGINFO;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &act, &g_prev[i]);
}

void crash_restore_thread_stack() { t_alt_stack.restore(); }

std::string crash_dump(const std::string& note_in) {
  std::string note(note_in.c_str());  // up to the first NUL
  log_line("crash", note);
  std::lock_guard<std::mutex> lock(g_mu);
  if (!g_dir[0]) return {};
  refresh_utc_offset();
  char path[kDirCap + 64];
  int fd = open_report(path, sizeof path);
  if (fd < 0) return {};
  write_text(fd, "Ovalis error report\n\n");
  write_all(fd, note.data(), note.size());
  write_text(fd, "\n\nWhere the report was made:\n");
  write_stack(fd);
  ::close(fd);
  prune_reports(g_dir);
  return path;
}

}  // namespace ovc
