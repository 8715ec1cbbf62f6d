// The karaoke queue: the singer rotation kept in ovc.db, the DJ's actions on
// it, its JSON, and the singer list that guests' phones show.
#include <algorithm>
#include <optional>

#include "engine/app.h"
#include "engine/app_store.h"
#include "engine/local_song.h"
#include "foundation/clock.h"
#include "foundation/json.h"
#include "foundation/sql.h"

namespace ovc {
namespace {

constexpr const char kWalkUp[] = "Walk-Up";
// New entries go in past any real position and are renumbered at once.
constexpr std::int64_t kNewPos = 1073741824;

using app_store::kSinging;
using app_store::kWaiting;

// Inside a transaction each change stops at the first statement that fails:
// SQLite may have rolled the whole transaction back on its own (an I/O
// error does), and a later statement would then stand alone, stored at once.

// Where an entry goes among the others: the position when it is one of
// theirs, otherwise the end.
void insert_at(std::vector<std::int64_t>& ids, std::int64_t id, std::int64_t position) {
  if (position >= 0 && position < std::int64_t(ids.size()))
    ids.insert(ids.begin() + position, id);
  else
    ids.push_back(id);
}

// Renumbers the waiting entries in their order; with a position, the waiting
// entry `id` goes there among the others.
bool renumber_waiting(sqlite3* db, std::int64_t id, std::optional<std::int64_t> position) {
  std::optional<std::vector<std::int64_t>> ids = app_store::queue_ids(db, kWaiting);
  if (!ids) return false;
  if (position) {
    std::erase(*ids, id);
    insert_at(*ids, id, *position);
  }
  return app_store::write_queue_order(db, *ids);
}

// A new waiting entry at `position` of the rotation, inside the caller's
// transaction; false when it could not be added and placed.
bool add_waiting(App& app, sql::Transaction& t, std::string_view singer, std::string_view guest_id,
                 std::int64_t request_id, std::string_view file, std::int64_t key, int position) {
  const std::int64_t id =
      app_store::add_queue_entry(app.app_db, kNewPos, singer, guest_id, request_id, file, key, unix_seconds());
  return t.check(id >= 0) && t.check(renumber_waiting(app.app_db, id, position));
}

// The singer list's separators can't appear inside a field.
std::string clean_field(std::string s) {
  for (char& c : s)
    if (c == '|' || c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

std::vector<std::int64_t> App::queue_ids_nolock(int state) {
  return app_store::queue_ids(app_db, state).value_or(std::vector<std::int64_t>());
}

void App::queue_changed() {
  singers_dirty = true;
  deliver_built(OVC_EVENT_QUEUE, [this] { return queue_json(); });
}

std::string App::queue_json() {
  std::lock_guard<std::mutex> g(db_mutex);
  const std::optional<std::vector<app_store::QueueRow>> rows = app_store::queue_rows(app_db);
  if (!rows) return "{\"now\":null,\"waiting\":[]}";
  SongDetails details(song_db);
  std::string now = "null";
  JsonArray waiting;
  for (const app_store::QueueRow& q : *rows) {
    const std::string local = local_song_nolock(q.file);
    std::string artist, title;
    int len = 0, ftype = 0;
    details.find(local, artist, title, len, ftype);

    JsonObject e;
    e.num("id", q.id)
        .text("singer", q.singer)
        .text("guest_id", q.guest_id)
        .raw("avatar", avatar_json(q.singer))
        .text("message", q.message)
        .num("time", q.time)
        .num("request_id", q.request_id)
        .text("file", local)
        .num("key", q.key)
        .text("artist", artist)
        .text("title", title)
        .num("len", len)
        .num("ftype", ftype);
    if (q.state == kSinging) now = e.take();
    else waiting.raw(e.take());
  }
  return JsonObject().raw("now", now).raw("waiting", waiting.take()).take();
}

std::string App::singers_for_nolock(const std::vector<std::int64_t>& ids) {
  SongDetails details(song_db);
  std::string out;
  for (const app_store::QueueRow& q : app_store::queue_entries(app_db, ids)) {
    const std::string local = local_song_nolock(q.file);
    std::string artist, title;
    int len = 0;
    int ftype = 0;
    const bool known = details.find(local, artist, title, len, ftype);

    std::string song;
    if (!artist.empty() && !title.empty()) {
      song = artist + " - " + title;
    } else if (!title.empty()) {
      song = title;
    } else {
      // Only an unresolved path from a guest's request is the service's text,
      // which may use either separator; the others are local paths.
      const size_t cut = (q.request_id >= 1 && !known) ? service_path_cut(local) : local_path_cut(local);
      song = cut == std::string::npos ? local : local.substr(cut + 1);
      const size_t dot = song.rfind('.');
      if (dot != std::string::npos) song.erase(dot);
    }

    if (!out.empty()) out += "||";
    out += clean_field(q.singer);
    out += '|';
    out += clean_field(song);
    out += '|';
    if (q.request_id >= 1) out += std::to_string(q.request_id);
    out += '|';
    out += std::to_string(len > 0 ? len : 0);
  }
  return out;
}

bool App::queue_add_request(std::int64_t request_id, int position) {
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_db) return false;
    const std::optional<app_store::RequestRow> r = app_store::request(app_db, request_id);
    if (!r) return false;
    // Only song requests can go into the rotation.
    if (r->file.empty() || r->file.starts_with("https://")) return false;
    const std::string singer = r->name.empty() ? std::string(kWalkUp) : r->name;

    sql::Transaction t(app_db);
    if (!add_waiting(*this, t, singer, r->guest_id, request_id, r->file, r->key, position)) return false;
    t.check(app_store::set_request_done(app_db, request_id, 1));
    if (!t.commit()) return false;
  }
  queue_changed();
  emit_built(OVC_EVENT_REQUESTS, [this] { return requests_json(); });
  return true;
}

bool App::queue_add_song(const std::string& singer, const std::string& file, int position) {
  if (singer.empty() || file.empty()) return false;
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_db) return false;
    sql::Transaction t(app_db);
    if (!add_waiting(*this, t, singer, "", 0, file, 0, position)) return false;
    if (!t.commit()) return false;
  }
  queue_changed();
  return true;
}

bool App::queue_move(std::int64_t id, int target) {
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_db) return false;
    std::vector<std::int64_t> ids = queue_ids_nolock(kWaiting);
    auto it = std::find(ids.begin(), ids.end(), id);
    // Also when the order can't be read: nothing moves.
    if (it == ids.end()) return false;
    const std::int64_t k = it - ids.begin();
    ids.erase(it);
    // The target counts places as they were before the move; a negative one
    // means the end.
    insert_at(ids, id, std::int64_t(target) > k ? std::int64_t(target) - 1 : std::int64_t(target));
    if (!app_store::write_queue_order(app_db, ids)) return false;
  }
  queue_changed();
  return true;
}

bool App::queue_rename(std::int64_t id, const std::string& name) {
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_store::rename_queue_entry(app_db, id, name.empty() ? kWalkUp : name)) return false;
  }
  queue_changed();
  return true;
}

bool App::queue_remove(std::int64_t id) {
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_db) return false;
    sql::Transaction t(app_db);
    if (!t.check(app_store::take_out_waiting(app_db, id))) return false;
    if (!t.check(renumber_waiting(app_db, id, std::nullopt))) return false;
    if (!t.commit()) return false;
  }
  queue_changed();
  return true;
}

bool App::queue_next() {
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_db) return false;
    sql::Transaction t(app_db);
    std::optional<std::vector<std::int64_t>> ids = app_store::queue_ids(app_db, kWaiting);
    if (!t.check(ids.has_value())) return false;
    if (!t.check(app_store::finish_singing(app_db))) return false;
    if (!ids->empty()) {
      if (!t.check(app_store::set_queue_state(app_db, ids->front(), kSinging))) return false;
      ids->erase(ids->begin());
      t.check(app_store::write_queue_order(app_db, *ids));
    }
    if (!t.commit()) return false;
  }
  queue_changed();
  return true;
}

bool App::queue_start(std::int64_t id) {
  // The DJ who keeps the rotation to themselves sends the service no list.
  const bool share = setting(settings::kUseQueue) != "0";
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_db) return false;
    std::vector<std::int64_t> ids = queue_ids_nolock(kWaiting);
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return false;
    std::string pending;
    const bool jumped = it != ids.begin();
    if (jumped && share) {
      // The service first sees this singer at the head of the rotation, then
      // the rotation without them.
      std::vector<std::int64_t> front = ids;
      std::erase(front, id);
      front.insert(front.begin(), id);
      pending = singers_for_nolock(front);
      if (pending.empty()) pending.push_back(' ');
    }
    ids.erase(it);

    sql::Transaction t(app_db);
    if (!t.check(app_store::finish_singing(app_db))) return false;
    if (!t.check(app_store::set_queue_state(app_db, id, kSinging))) return false;
    t.check(app_store::write_queue_order(app_db, ids));
    if (!t.commit()) return false;
    if (jumped) pending_singers = pending;
  }
  queue_changed();
  return true;
}

bool App::queue_restore(std::int64_t id, int position, bool as_now) {
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_db) return false;
    // Only the singing and the finished come back.
    const std::optional<int> state = app_store::queue_state(app_db, id);
    if (!state || *state < kSinging) return false;
    const std::optional<bool> taken = app_store::other_singing(app_db, id);
    if (!taken) return false;
    const bool now = as_now && !*taken;

    sql::Transaction t(app_db);
    if (!t.check(app_store::set_queue_state(app_db, id, now ? kSinging : kWaiting))) return false;
    t.check(renumber_waiting(app_db, id, now ? std::nullopt : std::optional<std::int64_t>(position)));
    if (!t.commit()) return false;
  }
  queue_changed();
  return true;
}

bool App::queue_clear_now() {
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_store::finish_singing(app_db)) return false;
  }
  queue_changed();
  return true;
}

}  // namespace ovc
