// The song store's searches: the full-text ranking functions, the facts
// cache and the statements that turn a match expression into songs.
#include "library/songdb_search.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "foundation/json.h"
#include "foundation/sql.h"
#include "foundation/text.h"

namespace ovc {

namespace {

// The score of the row at the cursor; false, with the error set on ctx, when
// FTS5 fails.
bool early_match_score(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, double* score) {
  // Start values for columns without a hit: each then adds about 0.0001.
  int best[3] = {1000000, 100000, 9999};
  int n = 0;
  // Walking each phrase's own position list gives every instance, as the
  // instance array would, without FTS5 first building and sorting that array
  // for every hit (most of the cost of a common word's thousands of hits).
  const int phrases = api->xPhraseCount(fts);
  for (int p = 0; p < phrases; ++p) {
    Fts5PhraseIter iter;
    int column = 0, offset = 0;
    int rc = api->xPhraseFirst(fts, p, &iter, &column, &offset);
    if (rc != SQLITE_OK) {
      sqlite3_result_error_code(ctx, rc);
      return false;
    }
    for (; column >= 0; api->xPhraseNext(fts, &iter, &column, &offset)) {
      ++n;
      if (column > 2) continue;
      best[column] = std::min(best[column], offset);
    }
  }
  // kw_file starts with a "/" token, so the first word of the name sits at
  // offset 1 and must score like offset 0.
  *score = 100.0 / std::max(best[0], 1) + 10.0 / std::max(best[1], 1) + 1.0 / (best[2] + 1.0) + 0.1 * n;
  return true;
}

struct Hit {
  double score;
  sqlite3_int64 id;
};

constexpr const char* kHitsPointer = "ovc_search_hits";

// early_match_collect(songs_search, hits): adds the row and its score to the
// vector bound as hits, so a search gathers every hit in a single step of its
// statement instead of one step and two column reads a hit.
void early_match_collector(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int argc,
                           sqlite3_value** argv) {
  auto* hits = argc == 1 ? static_cast<std::vector<Hit>*>(sqlite3_value_pointer(argv[0], kHitsPointer)) : nullptr;
  if (!hits) {
    sqlite3_result_error(ctx, "early_match_collect needs the hits", -1);
    return;
  }
  double score = 0;
  if (!early_match_score(api, fts, ctx, &score)) return;
  try {
    hits->push_back({score, api->xRowid(fts)});
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  sqlite3_result_int(ctx, 1);
}

}  // namespace

void early_match_ranker(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int,
                        sqlite3_value**) {
  double score = 0;
  if (early_match_score(api, fts, ctx, &score)) sqlite3_result_double(ctx, score);
}

namespace {

// What a search needs of every song besides its full-text hit: which kind
// filters keep it and where it stands in the order of folder and file names.
// Read in one sweep for one state of the database and used until that
// changes, it spares the deep searches (a kind that few of the best hits
// have, thousands of hits on one score) a song read for every hit.
struct SongFacts {
  uint32_t order = 0;  // place in ORDER BY raw_path, raw_file
  uint8_t keeps = 0;   // bit 0: len <> 0; bit k: that and the filter of kind k
};

struct FactsCache {
  bool valid = false;
  unsigned data_version = 0;
  // The state the last search saw: while an index pass commits batch after
  // batch, facts read for one search would be out of date by the next, so
  // they are read only once a search finds the state its predecessor saw.
  bool seen = false;
  unsigned seen_version = 0;
  // The last search's hits, kept for their memory: a common word's hundred
  // thousand hits would otherwise be gathered into fresh pages every time.
  std::vector<Hit> spare_hits;
  sqlite3_int64 first_id = 0;
  std::vector<SongFacts> by_id;  // from first_id on; keeps 0 where no song is

  SongFacts* find(sqlite3_int64 id) {
    if (id < first_id || static_cast<uint64_t>(id) - static_cast<uint64_t>(first_id) >= by_id.size()) return nullptr;
    return &by_id[static_cast<size_t>(static_cast<uint64_t>(id) - static_cast<uint64_t>(first_id))];
  }
  const SongFacts* find(sqlite3_int64 id) const { return const_cast<FactsCache*>(this)->find(id); }
};

// Each connection's cache lives as long as the connection: a function
// registered on it drops the cache when SQLite destroys the function, which
// it does when the connection closes, before its address can come back.
std::mutex facts_mutex;
std::map<sqlite3*, std::shared_ptr<FactsCache>>& facts_by_connection() {
  static auto* m = new std::map<sqlite3*, std::shared_ptr<FactsCache>>;
  return *m;
}

void drop_facts(void* db) {
  std::lock_guard<std::mutex> g(facts_mutex);
  facts_by_connection().erase(static_cast<sqlite3*>(db));
}

constexpr const char* kFactsPointer = "ovc_song_facts";

// ovc_search_facts(facts, id, keeps), an aggregate: stores each song's keeps
// in the cache bound as facts, so the sweep over all songs takes a single
// step of its statement.
void store_keeps(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* facts = argc == 3 ? static_cast<FactsCache*>(sqlite3_value_pointer(argv[0], kFactsPointer)) : nullptr;
  if (!facts) {
    sqlite3_result_error(ctx, "ovc_search_facts needs the facts", -1);
    return;
  }
  if (SongFacts* f = facts->find(sqlite3_value_int64(argv[1])))
    f->keeps = static_cast<uint8_t>(sqlite3_value_int(argv[2]));
}

void no_result(sqlite3_context* ctx) { sqlite3_result_null(ctx); }

std::shared_ptr<FactsCache> facts_of(sqlite3* db) {
  std::lock_guard<std::mutex> g(facts_mutex);
  const auto it = facts_by_connection().find(db);
  return it == facts_by_connection().end() ? nullptr : it->second;
}

size_t facts_threshold = 4000;

}  // namespace

#ifdef OVC_TEST_HOOKS
void set_search_facts_threshold(size_t reads) { facts_threshold = reads; }
#endif

bool register_early_match(sqlite3* db) {
  if (!db) return false;
  // A function registered again replaces the old one and drops its cache
  // first, so the new cache goes in afterwards.
  if (sqlite3_create_function_v2(db, "ovc_search_facts", 3, SQLITE_UTF8, db, nullptr, &store_keeps, &no_result,
                                 &drop_facts) == SQLITE_OK) {
    std::lock_guard<std::mutex> g(facts_mutex);
    facts_by_connection()[db] = std::make_shared<FactsCache>();
  }
  fts5_api* api = nullptr;
  {
    sql::Stmt st(db, "SELECT fts5(?1)");
    if (!st) return false;
    sqlite3_bind_pointer(st.handle(), 1, &api, "fts5_api_ptr", nullptr);
    if (st.step() != SQLITE_ROW) return false;
  }
  if (!api) return false;
  return api->xCreateFunction(api, "early_match_bonus", nullptr, &early_match_ranker, nullptr) == SQLITE_OK &&
         api->xCreateFunction(api, "early_match_collect", nullptr, &early_match_collector, nullptr) == SQLITE_OK;
}

void tune_search_connection(sqlite3* db) {
  // A speed-up only: without it SQLite reads the pages as it always does.
  if (db) sql::exec(db, "PRAGMA mmap_size=268435456");
}

namespace {

std::string kind_filter(int type, const std::string& alias) {
  if (type == 1) return " AND " + alias + ".ftype IN (1, 2)";
  if (type == 2) return " AND " + alias + ".ftype IN (3, 4)";
  if (type == 3) return " AND " + alias + ".ftype = 5";
  return {};
}

void append_song(std::string& out, sqlite3_int64 id, std::string_view artist, std::string_view title,
                 std::string_view discid, std::string_view raw_path, std::string_view raw_file, sqlite3_int64 ftype,
                 sqlite3_int64 len) {
  if (out.size() > 1) out += ',';
  std::string path(raw_path);
  path += '/';
  path += raw_file;
  JsonObject(out)
      .num("id", id)
      .text("artist", artist)
      .text("title", title)
      .text("discid", discid)
      .text("path", path)
      .text("file", raw_file)
      .num("ftype", ftype)
      .num("len", len)
      .close();
}

struct Found {
  double score = 0;
  sqlite3_int64 id = 0;
  bool path_null = false, file_null = false;
  std::string raw_path, raw_file;
};

// The NOCASE collation of SQLite: ASCII letters folded, then the shorter first.
int nocase_compare(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  const int r = n ? sqlite3_strnicmp(a.data(), b.data(), static_cast<int>(n)) : 0;
  if (r != 0) return r;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// NULL before any text, as in an ascending ORDER BY.
int column_compare(bool a_null, const std::string& a, bool b_null, const std::string& b) {
  if (a_null || b_null) return int(b_null) - int(a_null);
  return nocase_compare(a, b);
}

bool ranks_before(const Found& a, const Found& b) {
  if (a.score != b.score) return a.score > b.score;
  if (const int c = column_compare(a.path_null, a.raw_path, b.path_null, b.raw_path)) return c < 0;
  return column_compare(a.file_null, a.raw_file, b.file_null, b.raw_file) < 0;
}

// The plain statement: ranks every hit joined to its song, then fetches the
// output columns of the rows that made the limit. False when it could not be
// prepared or a step failed.
bool search_by_join(sqlite3* db, const std::string& expr, int type, int limit, std::string& out) {
  const std::string query =
      "SELECT s.id, s.artist, s.title, s.discid, s.raw_path, s.raw_file, s.ftype, s.len "
      "FROM (SELECT songs_search.rowid AS hit, early_match_bonus(songs_search) AS raw_score, "
      "t.raw_path AS hit_path, t.raw_file AS hit_file "
      "FROM songs_search JOIN songs t ON t.id = songs_search.rowid "
      "WHERE songs_search MATCH ?1 AND t.len <> 0" +
      kind_filter(type, "t") +
      " ORDER BY raw_score DESC, t.raw_path, t.raw_file LIMIT ?2) AS top "
      "JOIN songs s ON s.id = top.hit "
      "ORDER BY top.raw_score DESC, top.hit_path COLLATE NOCASE, top.hit_file COLLATE NOCASE";
  sql::Stmt st(db, query);
  if (!st) return false;
  st.bind_text(1, expr).bind(2, limit);
  int rc;
  while ((rc = st.step()) == SQLITE_ROW)
    append_song(out, st.int64(0), st.text_view(1), st.text_view(2), st.text_view(3), st.text_view(4),
                st.text_view(5), st.int64(6), st.int64(7));
  return rc == SQLITE_DONE;
}

enum class Outcome { answered, failed, use_join };

// The songs of `ranked`, each named by its `id`, read one by one into the
// answer in that order.
template <class Ranked>
Outcome append_songs(sqlite3* db, const std::vector<Ranked>& ranked, std::string& out) {
  sql::Stmt song(db, "SELECT artist, title, discid, raw_path, raw_file, ftype, len FROM songs WHERE id = ?1");
  if (!song) return Outcome::failed;
  for (const Ranked& r : ranked) {
    song.rewind();
    song.bind(1, r.id);
    if (!song.row()) return Outcome::use_join;
    append_song(out, r.id, song.text_view(0), song.text_view(1), song.text_view(2), song.text_view(3),
                song.text_view(4), song.int64(5), song.int64(6));
  }
  return Outcome::answered;
}

// Reads the facts of every song into the cache for the given state of the
// database; false (and the cache left unused) when the ids are too sparse to
// be worth an array or a read fails.
bool load_facts(sqlite3* db, FactsCache& facts, unsigned data_version) {
  facts.valid = false;
  facts.by_id.clear();
  sqlite3_int64 first = 0, last = 0, count = 0;
  {
    sql::Stmt lo(db, "SELECT min(id) FROM songs"), hi(db, "SELECT max(id) FROM songs"),
        n(db, "SELECT count(*) FROM songs");
    if (!lo.row() || !hi.row() || !n.row()) return false;
    first = lo.int64(0);
    last = hi.int64(0);
    count = n.int64(0);
  }
  if (count > 0) {
    if (last < first || count > 0xFFFFFFFFLL) return false;
    const uint64_t span = static_cast<uint64_t>(last) - static_cast<uint64_t>(first) + 1;
    if (span > static_cast<uint64_t>(count) * 4 + 65536) return false;
    facts.by_id.assign(static_cast<size_t>(span), SongFacts{});
  }
  facts.first_id = first;
  {
    // Each filter exactly as SQLite judges it, NULLs and odd storage classes
    // included.
    sql::Stmt st(db, "SELECT ovc_search_facts(?1, id, CASE WHEN len <> 0 THEN 1"
                     " | CASE WHEN ftype IN (1, 2) THEN 2 ELSE 0 END | CASE WHEN ftype IN (3, 4) THEN 4 ELSE 0 END"
                     " | CASE WHEN ftype = 5 THEN 8 ELSE 0 END ELSE 0 END) FROM songs");
    if (!st) return false;
    sqlite3_bind_pointer(st.handle(), 1, &facts, kFactsPointer, nullptr);
    if (st.step() != SQLITE_ROW || st.step() != SQLITE_DONE) return false;
  }
  {
    // The unique index on the two names gives this order without a sort.
    sql::Stmt st(db, "SELECT id FROM songs ORDER BY raw_path, raw_file");
    if (!st) return false;
    uint32_t place = 0;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
      if (SongFacts* f = facts.find(st.int64(0))) f->order = place++;
    if (rc != SQLITE_DONE) return false;
  }
  facts.valid = true;
  facts.data_version = data_version;
  return true;
}

// The answer from the hits and the facts alone, reading only the songs it
// returns.
Outcome search_by_facts(sqlite3* db, const FactsCache& facts, const std::vector<Hit>& hits, int type, size_t limit,
                        std::string& out) {
  struct Ranked {
    double score;
    uint32_t order;
    sqlite3_int64 id;
  };
  const unsigned bit = type >= 1 && type <= 3 ? static_cast<unsigned>(type) : 0;
  std::vector<Ranked> kept;
  kept.reserve(std::min(hits.size(), size_t{1} << 16));
  for (const Hit& h : hits) {
    const SongFacts* f = facts.find(h.id);
    if (f && ((f->keeps >> bit) & 1)) kept.push_back({h.score, f->order, h.id});
  }
  const auto before = [](const Ranked& a, const Ranked& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.order < b.order;
  };
  if (kept.size() > limit) {
    std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(limit), kept.end(), before);
    kept.resize(limit);
  }
  std::sort(kept.begin(), kept.end(), before);

  return append_songs(db, kept, out);
}

// Most hits of a short prefix rank far below the limit, and the score needs
// only the full-text index: scoring every hit first and reading songs only in
// order of score, until the limit is full at the end of a score, saves most
// of the song reads. The reads go in batches through one statement, which
// costs about what the join pays per row.
//
// may_cache: the search runs in a read transaction of its own, so the state
// of the database it sees has a data version that the facts cache can be
// checked against.
Outcome search_by_score(sqlite3* db, const std::string& expr, int type, size_t limit, std::string& out,
                        bool may_cache) {
  const std::shared_ptr<FactsCache> state = facts_of(db);
  std::vector<Hit> hits;
  struct Spare {
    FactsCache* state;
    std::vector<Hit>& hits;
    ~Spare() {
      if (state && hits.capacity() <= (size_t{1} << 20)) state->spare_hits.swap(hits);
    }
  } spare{state.get(), hits};
  if (state) {
    hits.swap(state->spare_hits);
    hits.clear();
  }
  {
    // In the WHERE clause the collector runs once for every hit.
    sql::Stmt st(db, "SELECT count(*) FROM songs_search WHERE songs_search MATCH ?1"
                     " AND early_match_collect(songs_search, ?2)");
    if (!st) return Outcome::failed;
    st.bind_text(1, expr);
    sqlite3_bind_pointer(st.handle(), 2, &hits, kHitsPointer, nullptr);
    // The joined statement fails on the same error before its first row.
    if (!st.row()) return Outcome::failed;
  }
  // The data version changes with every commit to the database, from this
  // connection or any other; read inside the transaction, it names the
  // state the hits came from.
  std::shared_ptr<FactsCache> facts = may_cache && !hits.empty() ? state : nullptr;
  unsigned data_version = 0;
  if (facts && sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &data_version) != SQLITE_OK)
    facts = nullptr;
  if (facts && facts->valid && facts->data_version == data_version)
    return search_by_facts(db, *facts, hits, type, limit, out);
  if (facts) {
    const bool quiet = facts->seen && facts->seen_version == data_version;
    facts->seen = true;
    facts->seen_version = data_version;
    if (!quiet) facts = nullptr;
  }

  // Ordered by score only as far as the batches below reach: a common word
  // has far more hits than any answer holds.
  const auto by_score = [](const Hit& a, const Hit& b) { return a.score > b.score; };
  size_t sorted = 0;
  auto sort_to = [&](size_t end) {
    if (end <= sorted) return;
    end = std::min(end, hits.size());
    const auto first = hits.begin() + static_cast<std::ptrdiff_t>(sorted);
    const auto last = hits.begin() + static_cast<std::ptrdiff_t>(end);
    if (end < hits.size()) std::nth_element(first, last, hits.end(), by_score);
    std::sort(first, last, by_score);
    sorted = end;
  };

  sql::Stmt batch(db, "SELECT j.key, s.raw_path, s.raw_file FROM json_each(?1) AS j CROSS JOIN songs s "
                      "ON s.id = j.value WHERE s.len <> 0" +
                          kind_filter(type, "s"));
  if (!batch) return Outcome::failed;
  std::vector<Found> found;
  std::string ids;
  size_t want = std::max<size_t>(limit, 64);
  size_t reads = 0;
  for (size_t i = 0; i < hits.size() && found.size() < limit;) {
    // Whole scores only: the order within a score needs every song of it.
    size_t end = std::min(hits.size(), i + want);
    sort_to(end + 1);
    // A score that runs on past the batch: the rest of it comes along.
    while (end < hits.size() && hits[end].score == hits[end - 1].score) {
      ++end;
      if (end >= sorted) sort_to(std::max(end + 1, sorted + want));
    }
    // A deep search: reading every song's facts at once costs less than
    // going on, and serves the next searches too.
    if (facts && reads + (end - i) > facts_threshold) {
      if (load_facts(db, *facts, data_version)) return search_by_facts(db, *facts, hits, type, limit, out);
      facts = nullptr;
    }
    // Neighbouring ids share pages of songs: probing them in id order reads
    // each page once. The order inside the batch does not matter, since the
    // batch holds whole scores.
    std::sort(hits.begin() + static_cast<std::ptrdiff_t>(i), hits.begin() + static_cast<std::ptrdiff_t>(end),
              [](const Hit& a, const Hit& b) { return a.id < b.id; });
    ids.assign(1, '[');
    for (size_t k = i; k < end; ++k) {
      if (k > i) ids += ',';
      ids += std::to_string(hits[k].id);
    }
    ids += ']';
    batch.rewind();
    batch.bind_text_static(1, ids);
    int rc;
    while ((rc = batch.step()) == SQLITE_ROW) {
      const int path_type = batch.type(1), file_type = batch.type(2);
      // Other storage classes order by other rules; leave them to SQLite.
      if ((path_type != SQLITE_TEXT && path_type != SQLITE_NULL) ||
          (file_type != SQLITE_TEXT && file_type != SQLITE_NULL))
        return Outcome::use_join;
      const sqlite3_int64 key = batch.int64(0);
      if (key < 0 || static_cast<size_t>(key) >= end - i) return Outcome::use_join;
      Found f;
      f.score = hits[i + static_cast<size_t>(key)].score;
      f.id = hits[i + static_cast<size_t>(key)].id;
      f.path_null = path_type == SQLITE_NULL;
      f.file_null = file_type == SQLITE_NULL;
      f.raw_path = batch.text_view(1);
      f.raw_file = batch.text_view(2);
      found.push_back(std::move(f));
    }
    if (rc != SQLITE_DONE) return Outcome::use_join;
    reads += end - i;
    i = end;
    // A filter that drops most songs needs larger steps.
    want *= 2;
  }
  std::sort(found.begin(), found.end(), ranks_before);
  if (found.size() > limit) found.resize(limit);

  return append_songs(db, found, out);
}

}  // namespace

std::string songdb_search(sqlite3* db, const std::string& expr, int type, int rows) {
  // The scoring pass and the song reads must see one snapshot, as a single
  // statement would.
  const bool own_transaction = sqlite3_get_autocommit(db) && sql::exec(db, "BEGIN");
  std::string out = "[";
  const Outcome outcome = search_by_score(db, expr, type, static_cast<size_t>(rows), out, own_transaction);
  if (outcome == Outcome::use_join) {
    out.assign(1, '[');
    if (!search_by_join(db, expr, type, rows, out)) out.assign(1, '[');
  } else if (outcome == Outcome::failed) {
    out.assign(1, '[');
  }
  // Only reads happened: a COMMIT that fails is undone so no transaction stays open.
  if (own_transaction && !sql::exec(db, "COMMIT")) sql::exec(db, "ROLLBACK");
  out += ']';
  return out;
}

}  // namespace ovc
