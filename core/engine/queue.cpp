// The karaoke queue: the singer rotation kept in ovc.db, the DJ's actions on
// it, its JSON, and the singer list that guests' phones show.
#include <algorithm>
#include <ctime>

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

enum State { kWaiting = 0, kSinging = 1, kFinished = 2 };

// Where an entry goes among the others: the position when it is one of
// theirs, otherwise the end.
void insert_at(std::vector<std::int64_t>& ids, std::int64_t id, std::int64_t position) {
  if (position >= 0 && position < std::int64_t(ids.size()))
    ids.insert(ids.begin() + position, id);
  else
    ids.push_back(id);
}

bool run(sqlite3* db, const char* sql_text, std::int64_t a) {
  sql::Stmt st(db, sql_text);
  st.bind(1, a);
  return st.done();
}

// A new waiting entry at `position` of the rotation, inside the caller's
// transaction; false when the row could not be added.
bool add_waiting(App& app, sql::Transaction& t, std::string_view singer, std::string_view guest_id,
                 std::int64_t request_id, std::string_view file, std::int64_t key, int position) {
  const std::int64_t id =
      app_store::add_queue_entry(app.app_db, kNewPos, singer, guest_id, request_id, file, key, unix_seconds());
  if (!t.check(id >= 0)) return false;
  std::vector<std::int64_t> ids = app.queue_ids_nolock(kWaiting);
  std::erase(ids, id);
  insert_at(ids, id, position);
  t.check(app_store::write_queue_order(app.app_db, ids));
  return true;
}

// The singer list's separators can't appear inside a field.
std::string clean_field(std::string s) {
  for (char& c : s)
    if (c == '|' || c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

std::vector<std::int64_t> App::queue_ids_nolock(int state) {
  return app_store::queue_ids(app_db, state);
}

void App::queue_write_order_nolock(const std::vector<std::int64_t>& ids) {
  app_store::write_queue_order(app_db, ids);
}

void App::queue_changed() {
  singers_dirty = true;
  deliver_built(OVC_EVENT_QUEUE, [this] { return queue_json(); });
}

std::string App::queue_json() {
  std::lock_guard<std::mutex> g(db_mutex);
  sql::Stmt rows(app_db,
                 "SELECT q.id, q.state, q.singer, q.guest_id, q.request_id, q.file, q.key, "
                 "COALESCE(r.message, ''), COALESCE(r.time, q.added, 0) FROM queue q LEFT JOIN "
                 "requests r ON r.id = q.request_id AND q.request_id > 0 WHERE q.state IN (0, 1) "
                 "ORDER BY q.state DESC, q.pos, q.id");
  if (!rows) return "{\"now\":null,\"waiting\":[]}";
  SongDetails details(song_db);
  std::string now = "null";
  JsonArray waiting;
  while (rows.row()) {
    const std::string singer = rows.text(2);
    const std::string local = local_song_nolock(rows.text(5));
    std::string artist, title;
    int len = 0, ftype = 0;
    details.find(local, artist, title, len, ftype);

    JsonObject e;
    e.num("id", rows.int64(0))
        .text("singer", singer)
        .text("guest_id", rows.text(3))
        .raw("avatar", avatar_json(singer))
        .text("message", rows.text(7))
        .num("time", rows.int64(8))
        .num("request_id", rows.int64(4))
        .text("file", local)
        .num("key", rows.int64(6))
        .text("artist", artist)
        .text("title", title)
        .num("len", len)
        .num("ftype", ftype);
    if (rows.int64(1) == kSinging) now = e.take();
    else waiting.raw(e.take());
  }
  return JsonObject().raw("now", now).raw("waiting", waiting.take()).take();
}

std::string App::singers_for_nolock(const std::vector<std::int64_t>& ids) {
  sql::Stmt st(app_db, "SELECT singer, request_id, file FROM queue WHERE id = ?");
  if (!st) return std::string();
  SongDetails details(song_db);
  std::string out;
  for (std::int64_t id : ids) {
    st.reset();
    st.bind(1, id);
    if (!st.row()) continue;
    const std::int64_t request_id = st.int64(1);
    const std::string local = local_song_nolock(st.text(2));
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
      const size_t cut = (request_id >= 1 && !known) ? service_path_cut(local) : local_path_cut(local);
      song = cut == std::string::npos ? local : local.substr(cut + 1);
      const size_t dot = song.rfind('.');
      if (dot != std::string::npos) song.erase(dot);
    }

    if (!out.empty()) out += "||";
    out += clean_field(st.text(0));
    out += '|';
    out += clean_field(song);
    out += '|';
    if (request_id >= 1) out += std::to_string(request_id);
    out += '|';
    out += std::to_string(len > 0 ? len : 0);
  }
  return out;
}

bool App::queue_add_request(std::int64_t request_id, int position) {
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_db) return false;
    std::string singer, guest_id, file;
    std::int64_t key = 0;
    {
      sql::Stmt st(app_db, "SELECT name, guest_id, file, key FROM requests WHERE id = ?");
      st.bind(1, request_id);
      if (!st.row()) return false;
      singer = st.text(0);
      guest_id = st.text(1);
      file = st.text(2);
      key = st.int64(3);
    }
    // Only song requests can go into the rotation.
    if (file.empty() || file.starts_with("https://")) return false;
    if (singer.empty()) singer = kWalkUp;

    sql::Transaction t(app_db);
    if (!add_waiting(*this, t, singer, guest_id, request_id, file, key, position)) return false;
    t.check(run(app_db, "UPDATE requests SET done = 1 WHERE id = ?", request_id));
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
    // A guest's own name from the service stays as it came.
    sql::Stmt st(app_db,
                 "UPDATE queue SET singer = ? WHERE id = ? AND (request_id IS NULL OR request_id <= 0)");
    st.bind_text(1, name.empty() ? kWalkUp : name).bind(2, id);
    if (!st.done() || sqlite3_changes(app_db) < 1) return false;
  }
  queue_changed();
  return true;
}

bool App::queue_remove(std::int64_t id) {
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_db) return false;
    sql::Transaction t(app_db);
    if (!t.check(run(app_db, "UPDATE queue SET state = 2 WHERE id = ? AND state = 0", id)))
      return false;
    t.check(app_store::write_queue_order(app_db, queue_ids_nolock(kWaiting)));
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
    std::vector<std::int64_t> ids = queue_ids_nolock(kWaiting);
    t.check(sql::exec(app_db, "UPDATE queue SET state = 2 WHERE state = 1"));
    if (!ids.empty()) {
      t.check(run(app_db, "UPDATE queue SET state = 1 WHERE id = ?", ids.front()));
      ids.erase(ids.begin());
      t.check(app_store::write_queue_order(app_db, ids));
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
    t.check(sql::exec(app_db, "UPDATE queue SET state = 2 WHERE state = 1"));
    t.check(run(app_db, "UPDATE queue SET state = 1 WHERE id = ?", id));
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
    {
      sql::Stmt st(app_db, "SELECT state FROM queue WHERE id = ?");
      st.bind(1, id);
      if (!st.row() || st.int64(0) < kSinging) return false;
    }
    bool slot_free = true;
    {
      sql::Stmt st(app_db, "SELECT 1 FROM queue WHERE state = 1 AND id != ?");
      st.bind(1, id);
      if (st && st.row()) slot_free = false;
    }
    const bool now = as_now && slot_free;

    sql::Transaction t(app_db);
    {
      sql::Stmt st(app_db, "UPDATE queue SET state = ? WHERE id = ?");
      st.bind(1, now ? kSinging : kWaiting).bind(2, id);
      t.check(st.done());
    }
    std::vector<std::int64_t> ids = queue_ids_nolock(kWaiting);
    std::erase(ids, id);
    if (!now) insert_at(ids, id, position);
    t.check(app_store::write_queue_order(app_db, ids));
    if (!t.commit()) return false;
  }
  queue_changed();
  return true;
}

bool App::queue_clear_now() {
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!sql::exec(app_db, "UPDATE queue SET state = 2 WHERE state = 1")) return false;
  }
  queue_changed();
  return true;
}

}  // namespace ovc
