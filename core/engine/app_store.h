// The application database ovc.db: its tables, the settings, guests'
// requests, the singer queue and guests' pictures. Every statement against it
// is here; the callers keep the logic and hold the engine's database mutex. A
// null connection reads as empty and every change on it fails.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovc {
struct GuestRequest;
}

namespace ovc::app_store {

// ---- the database ----
// Opens (creating when missing) the database at path with its tables; null
// when it can't be opened. A database whose tables can't be made still
// opens, and its statements then fail where they are used.
sqlite3* open(const std::string& path);
// What a start-up does to the rows: requests from before they could be
// reordered get a place by their time (the newest first when `newest_first`),
// and finished or taken-out singers are dropped. Failures are logged.
void tidy(sqlite3* db, bool newest_first);

// ---- settings ----
// The stored value; nullopt when none is stored or it can't be read.
std::optional<std::string> setting(sqlite3* db, const std::string& key);
bool set_setting(sqlite3* db, const std::string& key, const std::string& value);

// ---- guests' requests ----
struct RequestRow {
  std::int64_t id = 0;
  std::int64_t time = 0;
  std::string guest_id;
  std::string name;
  std::string file;
  std::int64_t key = 0;
  std::string message;
  std::string selfie;
};
// The open requests in the DJ's order; nullopt when they can't all be read.
std::optional<std::vector<RequestRow>> open_requests(sqlite3* db);
// One stored request, open or done; nullopt when there is none.
std::optional<RequestRow> request(sqlite3* db, std::int64_t id);
// Ids of the open requests in the DJ's order; nullopt when they can't all be
// read.
std::optional<std::vector<std::int64_t>> open_request_ids(sqlite3* db);
// Every open request gets 1.0, 2.0, ... in the given order, all or nothing.
bool write_request_order(sqlite3* db, const std::vector<std::int64_t>& ids);
bool set_request_done(sqlite3* db, std::int64_t id, int done);
bool rename_request(sqlite3* db, std::int64_t id, const std::string& name);
bool request_known(sqlite3* db, std::int64_t id);
// A request the DJ adds, with an id below 0 and below every stored one and no
// place in the order yet: its id, or 0 when it could not be added.
std::int64_t add_local_request(sqlite3* db, std::string_view singer, std::string_view file, std::int64_t now);
enum class Stored { added, known, failed };
// Stores a request the service sent, first or last in the order; one whose
// id is stored already is left as it stands. `picture`: the guest's selfie is
// a picture address, not a song's path.
Stored store_guest_request(sqlite3* db, const GuestRequest& r, bool picture, bool newest_first,
                           std::int64_t received);

// ---- the singer queue ----
enum QueueState { kWaiting = 0, kSinging = 1, kFinished = 2 };
struct QueueRow {
  std::int64_t id = 0;
  int state = kWaiting;
  std::string singer;
  std::string guest_id;
  std::int64_t request_id = 0;
  std::string file;
  std::int64_t key = 0;
  std::string message;  // the guest's request's, "" for the others
  std::int64_t time = 0;  // the request's time, else when the entry was added
};
// The singing entry (if any) and then the waiting ones in queue order;
// nullopt when they can't all be read.
std::optional<std::vector<QueueRow>> queue_rows(sqlite3* db);
// The entries with these ids in the given order, unknown ids left out.
std::vector<QueueRow> queue_entries(sqlite3* db, const std::vector<std::int64_t>& ids);
// Ids of the entries in a state in queue order; nullopt when they can't all
// be read.
std::optional<std::vector<std::int64_t>> queue_ids(sqlite3* db, int state);
// The waiting entries get 0, 1, 2, ... in the given order, all or nothing.
bool write_queue_order(sqlite3* db, const std::vector<std::int64_t>& ids);
// A new waiting entry at position `pos`, added at `added` (Unix seconds); its
// id, or -1 when the row could not be added.
std::int64_t add_queue_entry(sqlite3* db, std::int64_t pos, std::string_view singer, std::string_view guest_id,
                             std::int64_t request_id, std::string_view file, std::int64_t key, std::int64_t added);
// An entry's state; nullopt when there is no such entry or it can't be read.
std::optional<int> queue_state(sqlite3* db, std::int64_t id);
// Whether an entry other than `id` is singing; nullopt when it can't be read.
std::optional<bool> other_singing(sqlite3* db, std::int64_t id);
bool set_queue_state(sqlite3* db, std::int64_t id, int state);
// The singing entry, if any, is finished.
bool finish_singing(sqlite3* db);
// The entry is finished when it is waiting; true also when it is not.
bool take_out_waiting(sqlite3* db, std::int64_t id);
// Renames an entry that did not come from a guest's request on the service
// (a guest's own name stays as it came); true when a row changed.
bool rename_queue_entry(sqlite3* db, std::int64_t id, const std::string& name);

// ---- guests' pictures ----
// The guest whose picture stands for a name; "" when none was fetched.
std::string avatar_guest(sqlite3* db, const std::string& name);
// Records whose picture the name has now, fetched at `fetched` (Unix seconds).
bool set_avatar_guest(sqlite3* db, const std::string& name, const std::string& guest_id, std::int64_t fetched);
// Guest id and name of every open request and every waiting or singing
// singer that came from a guest, each pair once.
std::vector<std::pair<std::string, std::string>> guests_on_show(sqlite3* db);

}  // namespace ovc::app_store
