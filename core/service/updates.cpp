// Update checks and downloads: the update thread asks the maker's site for the
// newest release, downloads a newer package into the data folder's "update"
// folder, checks its digest, size and signature, and keeps the update state.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "engine/app.h"
#include "foundation/clock.h"
#include "foundation/code_signature.h"
#include "foundation/dir_list.h"
#include "foundation/file.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/sha256.h"
#include "foundation/test_hooks.h"
#include "service/http.h"
#include "service/update_info.h"

namespace ovc {
namespace {

// The first wait runs from the moment update_loop knows its build number, the other two from the
// end of a check.
constexpr int64_t kFirstCheckMs = 60 * 1000;
constexpr int64_t kAfterSuccessMs = 24 * 3600 * 1000;
constexpr int64_t kAfterFailureMs = 3600 * 1000;
constexpr size_t kHashPiece = 1 << 20;

// The steady clock, which the tests may replace.
int64_t loop_ms() {
#ifdef OVC_TEST_HOOKS
  if (test_hooks::fake_clock_on()) return test_hooks::fake_clock_ms();
#endif
  return steady_ms();
}

// Waits on cv until pred holds or the steady clock reaches deadline_ms.
template <class Pred>
void wait_until_ms(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadline_ms,
                   Pred pred) {
#ifdef OVC_TEST_HOOKS
  if (test_hooks::fake_clock_on()) {
    test_hooks::note_fake_deadline(deadline_ms);
    // The fake clock can move without a notify, so it is polled every 2 ms of real time.
    while (!pred() && test_hooks::fake_clock_ms() < deadline_ms)
      cv.wait_for(lock, std::chrono::milliseconds(2));
    return;
  }
#endif
  cv.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadline_ms)), pred);
}

bool exists(const std::string& path) {
  // lstat doesn't follow links, so a dangling link still counts as existing.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string http_failure(const HttpResult& r) {
  // Status 0 means there was no HTTP answer, so the error text is all there is to show.
  return r.status != 0 ? "HTTP " + std::to_string(r.status) : r.error;
}

// The package's name carries the digits and points of the version text, or
// the build number when the text has none.
std::string package_name(const UpdateInfo& info) {
  std::string part;
  // The display text comes from the network; dropping all but digits and points also keeps slashes
  // out of the path. "2.3.45 beta" yields "2.3.45".
  for (char c : info.display)
    if ((c >= '0' && c <= '9') || c == '.') part += c;
  if (part.empty()) part = std::to_string(info.version);
  return "Ovalis-" + part + ".tar.gz";
}

// Digest of a whole file, read in 1 MiB pieces; empty when it can't be read.
std::string file_sha256(const std::string& path) {
  File f;
  if (!f.open(path)) return "";
  Sha256 sha;
  std::vector<char> buf(kHashPiece);
  uint64_t at = 0;
  while (at < f.length()) {
    size_t n = f.read_at(at, buf.data(), buf.size());
    // A read of nothing before the end is a failure; without this return the loop would never
    // finish.
    if (n == 0) return "";
    sha.update(buf.data(), n);
    at += n;
  }
  return sha.hex();
}

bool write_all(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    // write may take only part of the bytes, so the loop goes on from where it stopped and repeats
    // a call that a signal interrupted.
    ssize_t w = ::write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes += w;
    n -= size_t(w);
  }
  return true;
}

bool write_whole(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes.data(), bytes.size());
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

void App::update_config(int version) {
  log_line("update", "this version: " + std::to_string(version));
  {
    std::lock_guard<std::mutex> g(update_mutex);
    // A value of 1 or more releases update_loop from its first wait; until then no check runs, not
    // even a requested one.
    current_build = version;
  }
  update_cv.notify_all();
}

void App::update_check_now() {
  {
    std::lock_guard<std::mutex> g(update_mutex);
    // Set under the mutex so that the loop can't miss the wake-up between testing its condition
    // and going to sleep.
    check_now = true;
  }
  update_cv.notify_all();
}

std::string App::update_json() {
  // Takes update_mutex itself, so a caller must not hold it.
  std::lock_guard<std::mutex> g(update_mutex);
  JsonArray notes;
  for (const auto& line : ready_notes) notes.text(line);
  return JsonObject()
      .num("current", current_build)
      .flag("ready", ready_build > 0)
      .num("version", ready_build)
      .text("display", ready_display)
      .raw("notes", notes.take())
      .text("page", ready_page)
      .text("installer", installer)
      .flag("checking", checking)
      .num("percent", percent)
      .text("error", error)
      .num("last_check", last_check)
      .take();
}

void App::update_emit() {
  emit_built(OVC_EVENT_UPDATE, [this] { return update_json(); });
}

// Body of the update thread. It holds update_mutex except while waiting or checking, so the flags
// and the build number are read consistently.
void App::update_loop() {
  std::unique_lock<std::mutex> g(update_mutex);
  update_cv.wait(g, [this] { return current_build >= 1 || stop_requested; });
  int64_t next = loop_ms() + kFirstCheckMs;
  while (!stop_requested) {
    wait_until_ms(update_cv, g, next,
                  [&] { return stop_requested || check_now || loop_ms() >= next; });
    if (stop_requested) return;
    // Read and cleared under one lock. A request that arrives during the check sets the flag again
    // and starts another check right afterwards.
    const bool manual = check_now;
    check_now = false;
    // The end of the wait alone doesn't prove that next has come; if it hasn't, wait again.
    if (!manual && loop_ms() < next) continue;
    // update_check locks the mutex itself and spends long on the network, while update_json must
    // stay able to answer.
    g.unlock();
    const bool ok = update_check(manual);
    g.lock();
    next = loop_ms() + (ok ? kAfterSuccessMs : kAfterFailureMs);
  }
}

// Runs one whole check: fetch the information, tidy the folder, get the package and its signature,
// verify both, then publish the ready state. Finding nothing newer also returns true. `manual`
// only adds the start and progress events; the outcome is emitted either way.
bool App::update_check(bool manual) {
  int build;
  {
    std::lock_guard<std::mutex> g(update_mutex);
    build = current_build;
    checking = true;
    error.clear();
  }
  if (manual) update_emit();

  // The caller must hold update_mutex.
  auto clear_ready_nolock = [this] {
    ready_build = 0;
    ready_display.clear();
    ready_notes.clear();
    ready_page.clear();
    installer.clear();
  };
  // Ends a check that did not get through. A check that offered a newer
  // version may have deleted the package that was ready; the state must never
  // offer a file that is gone. Shutdown records no error and emits nothing.
  auto end_failed = [&](const std::string* message) {
    // The path is copied under the lock, the disk is asked without it, and the state is cleared
    // only if installer still names that same file.
    std::string ready_file;
    {
      std::lock_guard<std::mutex> g(update_mutex);
      ready_file = installer;
    }
    const bool gone = !ready_file.empty() && !exists(ready_file);
    {
      std::lock_guard<std::mutex> g(update_mutex);
      checking = false;
      percent = -1;
      if (message) error = *message;
      if (gone && installer == ready_file) clear_ready_nolock();
    }
    if (message) update_emit();
    return false;
  };
  auto stopped = [&] { return end_failed(nullptr); };
  auto fail = [&](const std::string& message) { return end_failed(&message); };

  Http http;
  // Each request below is followed by a test of stop_requested before its result is judged, so a
  // shutdown isn't reported as a network error.
  http.stop = &stop_requested;

  HttpResult r = http.get(std::string("https://") + OVC_UPDATE_HOST + OVC_UPDATE_INFO_PATH, true);
  if (stop_requested) return stopped();
  if (r.status != 200) return fail("Couldn't check for updates (" + http_failure(r) + ")");

  UpdateInfo info;
  std::string reason;
  if (!parse_latest(r.body, info, &reason))
    return fail("The update information isn't readable (" + reason + ")");

  const std::string folder = data_dir + "/update";
  const std::string name = package_name(info);
  const std::string image = folder + "/" + name;
  const std::string signature = image + ".p7s";
  // Compared with the build number copied at the start; an equal or older release counts as
  // nothing newer.
  const bool newer = info.version > build;

  std::vector<DirEntry> entries;
  if (list_dir(folder, entries)) {
    // Removes packages of other releases and left-over ".part" files, keeping just the two files
    // of the offered version. With nothing newer, all plain files go; folders stay.
    for (const DirEntry& e : entries) {
      if (e.is_dir) continue;
      if (newer && (e.name == name || e.name == name + ".p7s")) continue;
      ::unlink((folder + "/" + e.name).c_str());
    }
  }

  if (!newer) {
    {
      std::lock_guard<std::mutex> g(update_mutex);
      checking = false;
      last_check = unix_seconds();
      // The loop above has just deleted the files, so the ready state must go with them.
      clear_ready_nolock();
    }
    update_emit();
    return true;
  }

  // A package from an earlier check is reused only if its digest still matches; otherwise it is
  // downloaded again and replaced.
  const bool have_image = exists(image) && file_sha256(image) == info.sha256;
  if (!have_image) {
    ::mkdir(folder.c_str(), 0700);
    // Downloaded under another name, so an unfinished or unverified download never stands under
    // the package's own name.
    const std::string part = image + ".part";
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("Couldn't save the update in " + folder);

    Sha256 sha;
    uint64_t received = 0;
    int last_percent = -1;
    // A host that sends past the announced size would otherwise fill the disk.
    bool too_long = false;
    const Http::Sink sink = [&](const char* bytes, size_t n) {
      if (stop_requested) return false;
      // received never passes info.size, so the subtraction can't wrap. With size 1000 and 900
      // received, a piece of 200 exceeds the remaining 100 and is refused unwritten.
      if (info.size != 0 && n > info.size - received) {
        too_long = true;
        return false;
      }
      sha.update(bytes, n);
      received += n;
      return write_all(fd, bytes, n);
    };
    const Http::Progress progress = [&](uint64_t done, uint64_t expected) {
      // The length given by the transfer comes first, then the announced size; with neither, the
      // percentage is -1 for unknown.
      const uint64_t total = expected ? expected : info.size;
      const int p = total ? static_cast<int>(done * 100 / total) : -1;
      // Reports only when a new step of five is reached: after 10, 12 is skipped and 15 goes out.
      // The initial -1 divides to 0, so the first report comes at 5 or above.
      if (p / 5 == last_percent / 5) return;
      last_percent = p;
      {
        std::lock_guard<std::mutex> g(update_mutex);
        percent = p;
      }
      if (manual) update_emit();
    };
    HttpResult d = http.download(info.url, sink, progress);
    const bool closed = ::close(fd) == 0;
    if (stop_requested) {
      ::unlink(part.c_str());
      return stopped();
    }
    // Tested before the status, because the sink itself broke off this transfer and it would
    // otherwise be reported as a failed download.
    if (too_long) {
      ::unlink(part.c_str());
      return fail("The downloaded update didn't match (SHA-256), so it was deleted");
    }
    if (!closed || d.status != 200) {
      ::unlink(part.c_str());
      return fail("Couldn't download the update (" + http_failure(d) + ")");
    }
    // With no announced size the digest decides alone.
    if (sha.hex() != info.sha256 || (info.size != 0 && info.size != received)) {
      ::unlink(part.c_str());
      return fail("The downloaded update didn't match (SHA-256), so it was deleted");
    }
    // Both names lie in one folder, so the rename replaces an old package in a single step.
    if (std::rename(part.c_str(), image.c_str()) != 0) {
      ::unlink(part.c_str());
      return fail("Couldn't save the update in " + folder);
    }
  }

  // A freshly downloaded package gets a fresh signature; one already here
  // keeps the signature it was checked with.
  if (!have_image || !exists(signature)) {
    HttpResult s = http.get(info.url + ".p7s", true);
    if (stop_requested) return stopped();
    if (s.status == 200) {
      if (!write_whole(signature, s.body)) {
        ::unlink(image.c_str());
        ::unlink(signature.c_str());
        return fail("Couldn't save the update in " + folder);
      }
    } else if (s.status == 404) {
      // Published without a signature: the check below refuses it.
      ::unlink(signature.c_str());
    } else {
      ::unlink(image.c_str());
      ::unlink(signature.c_str());
      // The package goes too, so the next check fetches both files anew.
      return fail("Couldn't download the update (" + http_failure(s) + ")");
    }
  }

  // Reused packages pass through here as well, so the ready state below is never set without this
  // check.
  if (!signed_by(image, OVC_UPDATE_SIGNER_ORG, &reason)) {
    ::unlink(image.c_str());
    ::unlink(signature.c_str());
    return fail("The update was deleted because " + reason);
  }

  {
    // All ready fields change under one lock, so update_json can't pair the new version with the
    // old file. The event follows after the unlock, because building it needs the mutex.
    std::lock_guard<std::mutex> g(update_mutex);
    checking = false;
    percent = -1;
    last_check = unix_seconds();
    ready_build = info.version;
    ready_display = info.display;
    ready_notes = info.notes;
    ready_page = info.page;
    installer = image;
  }
  update_emit();
  return true;
}

}  // namespace ovc
