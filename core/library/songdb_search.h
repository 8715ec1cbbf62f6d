// The song store's searches and the library's own ranking of full-text hits.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>

namespace ovc {

// Installs the FTS5 auxiliary function early_match_bonus on the connection;
// false when the connection offers no FTS5 API or the creation failed.
bool register_early_match(sqlite3* db);

// Maps the song database into memory on the connection that serves searches:
// a search reads many scattered song rows, and each read from the file would
// otherwise copy its page out of the system's file cache.
void tune_search_connection(sqlite3* db);

// early_match_bonus(songs_search): a file-name hit near the start counts most,
// then a folder-path hit, then a tag-word hit, plus a little per instance.
void early_match_ranker(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int argc,
                        sqlite3_value** argv);

#ifdef OVC_TEST_HOOKS
// How many songs a search reads one by one before it reads the facts of all
// songs at once (default 4000); 0 makes every search with hits use them.
void set_search_facts_threshold(size_t reads);
#endif

// The songs matching the FTS5 match expression `expr`, readable ones of
// kind `type` (0 any, 1 music, 2 karaoke, 3 video), best first, at most
// `rows`: the JSON array of their objects, "[]" when the search fails.
std::string songdb_search(sqlite3* db, const std::string& expr, int type, int rows);

}  // namespace ovc
