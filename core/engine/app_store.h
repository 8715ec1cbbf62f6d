// The application database's queries for guests' requests, the singer queue
// and guests' pictures, beside the settings in app_db.cpp. The callers hold
// the engine's database mutex; a null connection reads as empty.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovc {
struct GuestRequest;
}

namespace ovc::app_store {

// ---- guests' requests ----
// Ids of the open requests in the DJ's order.
std::vector<std::int64_t> open_request_ids(sqlite3* db);
// Every open request gets 1.0, 2.0, ... in the given order, all or nothing.
bool write_request_order(sqlite3* db, const std::vector<std::int64_t>& ids);
bool set_request_done(sqlite3* db, std::int64_t id, int done);
bool rename_request(sqlite3* db, std::int64_t id, const std::string& name);
bool request_known(sqlite3* db, std::int64_t id);
enum class Stored { added, known, failed };
// Stores a request the service sent, first or last in the order; one whose
// id is stored already is left as it stands. `picture`: the guest's selfie is
// a picture address, not a song's path.
Stored store_guest_request(sqlite3* db, const GuestRequest& r, bool picture, bool newest_first,
                           std::int64_t received);

// ---- the singer queue ----
// Ids of the entries in a state (waiting, singing, finished) in queue order.
std::vector<std::int64_t> queue_ids(sqlite3* db, int state);
// The waiting entries get 0, 1, 2, ... in the given order, all or nothing.
bool write_queue_order(sqlite3* db, const std::vector<std::int64_t>& ids);
// A new waiting entry at position `pos`, added at `added` (Unix seconds); its
// id, or -1 when the row could not be added.
std::int64_t add_queue_entry(sqlite3* db, std::int64_t pos, std::string_view singer, std::string_view guest_id,
                             std::int64_t request_id, std::string_view file, std::int64_t key, std::int64_t added);

// ---- guests' pictures ----
// The guest whose picture stands for a name; "" when none was fetched.
std::string avatar_guest(sqlite3* db, const std::string& name);
// Records whose picture the name has now, fetched at `fetched` (Unix seconds).
bool set_avatar_guest(sqlite3* db, const std::string& name, const std::string& guest_id, std::int64_t fetched);
// Guest id and name of every open request and every waiting or singing
// singer that came from a guest, each pair once.
std::vector<std::pair<std::string, std::string>> guests_on_show(sqlite3* db);

}  // namespace ovc::app_store
