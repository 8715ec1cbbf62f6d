// Guests' requests: the list kept in ovc.db, the DJ's actions on it, and the
// service actions that answer guests.
#include <algorithm>
#include <optional>

#include "engine/app.h"
#include "engine/app_store.h"
#include "engine/local_song.h"
#include "foundation/clock.h"
#include "foundation/json.h"
#include "foundation/sql.h"
#include "service/tunedeck_client.h"

namespace ovc {
namespace {

// Compared with the sender's name in two places: kind_of reports such a request as "server", and
// handle_requests never asks for an avatar for it.
constexpr const char kServerName[] = "[OVC Message]";
constexpr const char kWalkUp[] = "Walk-Up";

bool is_picture_address(const std::string& s) { return s.starts_with("https://"); }

// The order of the tests decides: the server's name wins over any file, and an https address must
// be caught before the plain non-empty test, which would call it a song.
const char* kind_of(const std::string& name, const std::string& file) {
  if (name == kServerName) return "server";
  if (is_picture_address(file)) return "selfie";
  if (!file.empty()) return "song";
  return "message";
}

}  // namespace

// A failed read looks like an empty list here, so request_move then finds no id and changes
// nothing.
std::vector<std::int64_t> App::request_ids_nolock() {
  return app_store::open_request_ids(app_db).value_or(std::vector<std::int64_t>());
}

// Locks db_mutex itself, and a std::mutex can't be locked twice by one thread, so callers must
// have released it first.
std::string App::requests_json() {
  std::lock_guard<std::mutex> g(db_mutex);
  const std::optional<std::vector<app_store::RequestRow>> rows = app_store::open_requests(app_db);
  if (!rows) return "[]";
  SongDetails details(song_db);
  JsonArray list;
  for (const app_store::RequestRow& r : *rows) {
    const char* kind = kind_of(r.name, r.file);
    std::string local, artist, title;
    int len = 0, ftype = 0;
    // Only a song's path is looked up and sent; for the other kinds "file", "artist" and "title"
    // stay empty and both numbers stay 0.
    if (std::string_view(kind) == "song") {
      local = local_song_nolock(r.file);
      details.find(local, artist, title, len, ftype);
    }
    JsonObject(list.element())
        .num("id", r.id)
        .num("time", r.time)
        .text("guest_id", r.guest_id)
        .text("name", r.name)
        .text("kind", kind)
        .text("file", local)
        .num("key", r.key)
        .text("message", r.message)
        .text("selfie", r.selfie)
        .raw("avatar", avatar_json(r.name))
        .text("artist", artist)
        .text("title", title)
        .num("len", len)
        .num("ftype", ftype)
        .flag("local", r.id < 0)
        .close();
  }
  return list.take();
}

// Returns the new request's id, or 0 when nothing was added. A negative pos leaves the place to
// the newest-first setting.
std::int64_t App::request_add_song(const std::string& name, const std::string& file, int pos) {
  if (file.empty()) return 0;
  const std::string singer = name.empty() ? kWalkUp : name;
  const bool newest_first = setting(settings::kRequestsNewestFirst) == "1";
  std::int64_t id = 0;
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_db) return 0;
    sql::Transaction t(app_db);
    id = app_store::add_local_request(app_db, singer, file, unix_seconds());
    if (!t.check(id != 0)) return 0;

    // Read in full rather than through request_ids_nolock, because a failed read taken for an
    // empty list would write an order holding only the new request.
    std::optional<std::vector<std::int64_t>> ids = app_store::open_request_ids(app_db);
    if (!t.check(ids.has_value())) return 0;
    std::erase(*ids, id);
    // With three other requests, pos 1 gives place 1 and pos 7 is cut to 3, the end; pos -1 gives
    // 0 when newest come first, otherwise 3.
    size_t at;
    if (pos >= 0)
      at = std::min(size_t(pos), ids->size());
    else
      at = newest_first ? 0 : ids->size();
    ids->insert(ids->begin() + std::ptrdiff_t(at), id);
    // The last statement of the transaction, so no later one could run after its failure; the
    // commit below decides the result.
    t.check(app_store::write_request_order(app_db, *ids));
    if (!t.commit()) return 0;
  }
  emit_built(OVC_EVENT_REQUESTS, [this] { return requests_json(); });
  return id;
}

bool App::request_rename(std::int64_t id, const std::string& name) {
  // Guests' own names stay as the service sent them.
  if (id >= 0) return false;
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_store::rename_request(app_db, id, name.empty() ? kWalkUp : name)) return false;
  }
  emit_built(OVC_EVENT_REQUESTS, [this] { return requests_json(); });
  return true;
}

// Moving A in A B C D to target 2 gives B A C D: taking A out shifts C from place 2 to 1, so the
// target drops by one. Moving D to target 1 needs no such shift.
bool App::request_move(std::int64_t id, int target) {
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_db) return false;
    std::vector<std::int64_t> ids = request_ids_nolock();
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return false;
    const std::int64_t k = it - ids.begin();
    ids.erase(it);
    // The target counts places in the list as it was before the move.
    std::int64_t at = std::int64_t(target) > k ? std::int64_t(target) - 1 : std::int64_t(target);
    // A negative target means the front here, whereas in queue_move it means the end.
    at = std::clamp<std::int64_t>(at, 0, std::int64_t(ids.size()));
    ids.insert(ids.begin() + at, id);
    if (!app_store::write_request_order(app_db, ids)) return false;
  }
  emit_built(OVC_EVENT_REQUESTS, [this] { return requests_json(); });
  return true;
}

namespace {

// Marks a request done or open again; true when the statement ran, also for
// an id that no request has.
bool mark_request(App& a, std::int64_t id, int done) {
  {
    std::lock_guard<std::mutex> g(a.db_mutex);
    if (!app_store::set_request_done(a.app_db, id, done)) return false;
  }
  a.emit_built(OVC_EVENT_REQUESTS, [&a] { return a.requests_json(); });
  return true;
}

}  // namespace

bool App::request_done(std::int64_t id) { return mark_request(*this, id, 1); }

bool App::request_restore(std::int64_t id) { return mark_request(*this, id, 0); }

// Each request is stored first and deleted from the service afterwards. One that is already known
// is neither stored nor announced again, only deleted, which covers a stored request that the
// service still lists.
void App::handle_requests(TunedeckClient& client, const RequestList& list) {
  bool stored_any = false;
  for (const GuestRequest& r : list.requests) {
    bool known = false;
    {
      // Held just for the lookup, so that neither the avatar request nor the service call below
      // runs under db_mutex.
      std::lock_guard<std::mutex> g(db_mutex);
      known = app_store::request_known(app_db, r.id);
    }
    const bool picture = is_picture_address(r.selfie);
    if (!known && !r.guest_id.empty() && r.name != kServerName) avatar_request(r.guest_id, r.name, picture);

    // A picture without a message only brings the guest's picture.
    bool safe_to_delete = true;
    if (!known && !(picture && r.message.empty())) {
      const bool newest_first = setting(settings::kRequestsNewestFirst) == "1";
      std::lock_guard<std::mutex> g(db_mutex);
      const app_store::Stored stored =
          app_store::store_guest_request(app_db, r, picture, newest_first, unix_seconds());
      if (stored == app_store::Stored::added) {
        stored_any = true;
      } else if (stored == app_store::Stored::failed) {
        // Taken off the service now, a request that isn't stored would be
        // lost; left there, it comes back with the next fetch.
        safe_to_delete = false;
      }
    }
    if (safe_to_delete) call_service(client, [&client, &r] { return client.delete_request(r.id); });
  }
  // One event covers the whole fetched list, and none is sent when nothing new was stored.
  if (stored_any) emit_built(OVC_EVENT_REQUESTS, [this] { return requests_json(); });
}

namespace {

// Runs one service action for the signed-in DJ and turns its outcome into the ok/message JSON. The
// client is assigned under state_mutex but used after its release, so a slow answer doesn't hold
// up other users of that state.
template <class Call>
std::string answer_guests(App& a, Call call) {
  TunedeckClient client(true);
  {
    std::lock_guard<std::mutex> g(a.state_mutex);
    if (!a.service_usable_nolock()) return ok_result(false, "Not signed in");
    client = a.service_client_nolock();
  }
  const ApiResult r = a.call_service(client, [&client, &call] { return call(client); });
  return ok_result(r.code == kApiOk, r.message);
}

}  // namespace

std::string App::set_status(int status) {
  return answer_guests(*this, [status](TunedeckClient& c) { return c.set_status(status); });
}

std::string App::reply(const std::string& guest_id, const std::string& text) {
  return answer_guests(*this, [&guest_id, &text](TunedeckClient& c) { return c.reply(guest_id, text); });
}

}  // namespace ovc
