// Guests' pictures: one background thread downloads them from the service and
// keeps each as a PNG file under the data folder's "avatars" folder.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "engine/app.h"
#include "engine/app_store.h"
#include "foundation/clock.h"
#include "foundation/file.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/webp_png.h"
#include "service/http.h"

namespace ovc {
namespace {

// Entries under this name get no picture: avatar_json() answers empty and avatar_refresh_all()
// passes over them.
constexpr char kMessageName[] = "[OVC Message]";
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// Changes only A to Z and ignores the locale. The bytes of UTF-8 letters pass untouched, so "É"
// and "é" remain different names.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool is_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// True only when every byte reached the file and it closed cleanly, so a full
// disk never counts as a stored picture.
bool write_whole(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only at the close, so its result counts as much as that of
  // fwrite.
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

}  // namespace

// Percent-encodes everything but the unreserved URL characters, byte by byte: "A & B" becomes
// "A%20%26%20B". A slash is encoded too, so a name stays within one path segment.
std::string pct(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

// Names that differ only in ASCII case share a file. Since a space becomes "_", a real underscore
// has to be escaped: "a b" gives "a_b" and "a_b" gives "a~5fb". Slashes and dots are escaped as
// well, so the name can't leave the folder.
std::string App::avatar_path(const std::string& name) {
  static const char hex[] = "0123456789abcdef";
  std::string escaped;
  for (char ch : ascii_lower(name)) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (is_alnum(c) || c == '-') {
      escaped += ch;
    } else if (c == ' ') {
      escaped += '_';
    } else {
      escaped += '~';
      escaped += hex[c >> 4];
      escaped += hex[c & 0xF];
    }
  }
  return data_dir + "/avatars/" + escaped + ".png";
}

std::string App::avatar_json(const std::string& name) {
  // The result is a finished JSON value with its quotes, ready to be placed in a larger text; no
  // picture is the empty JSON string.
  if (name.empty() || name == kMessageName) return "\"\"";
  const std::string path = avatar_path(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "\"\"";
  // The suffix changes with every rewrite, so the application reloads the
  // picture; it reads the path up to the "?".
  const unsigned long long ns = static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                                static_cast<unsigned long long>(st.st_mtim.tv_nsec);
  return jstr(path + "?v=" + std::to_string(ns));
}

std::string App::avatar_uid(const std::string& name) {
  // db_mutex is not recursive, so neither this method nor set_avatar_uid() may be called with it
  // held.
  std::lock_guard<std::mutex> g(db_mutex);
  return app_store::avatar_guest(app_db, name);
}

bool App::set_avatar_uid(const std::string& name, const std::string& guest_id) {
  std::lock_guard<std::mutex> g(db_mutex);
  return app_store::set_avatar_guest(app_db, name, guest_id, unix_seconds());
}

void App::avatar_request(const std::string& guest_id, const std::string& name, bool force) {
  if (guest_id.empty() || name.empty()) return;
  // The line break separates the id from the name, so that "1" with "2a" and "12" with "a" don't
  // make the same key.
  std::string key = guest_id + "\n" + ascii_lower(name);
  {
    std::lock_guard<std::mutex> g(avatar_mutex);
    if (!force && avatar_seen.count(key)) return;
    // The pair is marked when it is queued, not when its picture arrives. After a failed download
    // only a forced request tries again.
    avatar_seen.insert(std::move(key));
    avatar_jobs.push_back(AvatarJob{guest_id, name, force});
  }
  avatar_cv.notify_one();
}

void App::avatar_refresh_all() {
  std::vector<std::pair<std::string, std::string>> guests;
  {
    std::lock_guard<std::mutex> g(db_mutex);
    // The list is copied under db_mutex and queued after its release, so the two mutexes are never
    // held together here.
    guests = app_store::guests_on_show(app_db);
  }
  for (const auto& [guest_id, name] : guests)
    if (name != kMessageName) avatar_request(guest_id, name, true);
}

void App::avatar_loop() {
  Http http;
  http.stop = &stop_requested;
  ::mkdir((data_dir + "/avatars").c_str(), 0700);

  for (;;) {
    AvatarJob job;
    {
      std::unique_lock<std::mutex> g(avatar_mutex);
      avatar_cv.wait(g, [this] { return !avatar_jobs.empty() || stop_requested; });
      // Stopping wins over waiting jobs, which are left undone.
      if (stop_requested) return;
      job = std::move(avatar_jobs.front());
      avatar_jobs.pop_front();
    }

    bool stored = false;
    std::string base, page;
    {
      // The session values are copied so that the downloads below run without state_mutex.
      std::lock_guard<std::mutex> g(state_mutex);
      base = session.base;
      page = session.name;
    }
    // A job dropped for want of a session still ends the burst below, so a
    // picture stored by an earlier job of it is reported.
    if (!base.empty() && !page.empty()) {
      const std::string lname = ascii_lower(job.name);
      const std::string path = avatar_path(job.name);
      std::string old;
      const bool have = read_file(path, old) && !old.empty();
      // The file belongs to a name, and two guests may share one. A stored picture is therefore
      // good enough only when the table says it came from this guest.
      if (!(have && !job.force && avatar_uid(lname) == job.guest_id)) {
        const std::string stem =
            base + "/profiles/" + pct(page) + "/" + pct(job.guest_id) + "-" + pct(lname);
        std::string picture;
        bool got = false;
        HttpResult r = http.get(stem + ".webp", true);
        if (r.status == 200 && webp_to_png(r.body, picture, 1024)) got = true;
        if (!got) {
          r = http.get(stem + ".png", true);
          // A 200 answer could be some other page, so the body must begin with the PNG signature
          // and go on after it.
          if (r.status == 200 && r.body.size() > 8 && r.body.compare(0, 8, kPngSignature, 8) == 0) {
            picture = std::move(r.body);
            got = true;
          }
        }
        if (got) {
          // An identical picture is not written again, which keeps its time and "?v=" suffix and
          // causes no event.
          if (picture != old) stored = write_whole(path, picture);
          // Unrecorded, the picture is only fetched again next time. The
          // guest's name stays out of the log.
          if (!set_avatar_uid(lname, job.guest_id)) log_line("avatars", "couldn't record whose picture was fetched");
        }
      }
    }

    bool notify = false;
    {
      std::lock_guard<std::mutex> g(avatar_mutex);
      // Gathers a burst into one report: if the second of three queued jobs stores a picture,
      // avatar_changed carries that past it, and the events go out after the third.
      const bool changed = stored || avatar_changed;
      if (avatar_jobs.empty()) {
        notify = changed;
        if (changed) avatar_changed = false;
      } else {
        avatar_changed = changed;
      }
    }
    if (notify) {
      // Sent after avatar_mutex is released, because the callback runs application code that may
      // ask for pictures itself.
      emit_built(OVC_EVENT_REQUESTS, [this] { return requests_json(); });
      deliver_built(OVC_EVENT_QUEUE, [this] { return queue_json(); });
    }
  }
}

}  // namespace ovc
