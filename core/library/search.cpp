// Song search.
#include "library/search.h"

#include <algorithm>
#include <mutex>

#include "engine/app.h"
#include "engine/json.h"
#include "foundation/text.h"

namespace ovc {

void early_match_ranker(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int,
                        sqlite3_value**) {
  int n = 0;
  int rc = api->xInstCount(fts, &n);
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  // Start values for columns without a hit: each then adds about 0.0001.
  int best[3] = {1000000, 100000, 9999};
  for (int i = 0; i < n; ++i) {
    int phrase = 0, column = 0, offset = 0;
    if (api->xInst(fts, i, &phrase, &column, &offset) != SQLITE_OK) continue;
    if (column < 0 || column > 2) continue;
    best[column] = std::min(best[column], offset);
  }
  // kw_file starts with a "/" token, so the first word of the name sits at
  // offset 1 and must score like offset 0.
  const double score = 100.0 / std::max(best[0], 1) + 10.0 / std::max(best[1], 1) +
                       1.0 / (best[2] + 1.0) + 0.1 * n;
  sqlite3_result_double(ctx, score);
}

bool register_early_match(sqlite3* db) {
  if (!db) return false;
  fts5_api* api = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return false;
  }
  sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
  sqlite3_step(st);
  sqlite3_finalize(st);
  if (!api) return false;
  return api->xCreateFunction(api, "early_match_bonus", nullptr, &early_match_ranker, nullptr) == SQLITE_OK;
}

namespace {

void strip_trailing(std::string& s, const char* chars) {
  const size_t end = s.find_last_not_of(chars);
  s.erase(end == std::string::npos ? 0 : end + 1);
}

}  // namespace

std::string search_match_expression(const std::string& text) {
  const std::string key = make_searchable_utf8(text, true);
  if (key.empty()) return {};
  if (key[0] == '"') {
    std::string rest = key.substr(1);
    strip_trailing(rest, " \"");
    if (rest.empty()) return {};
    return "\"" + rest + "\"*";
  }
  if (key[0] == '/' || key[0] == '\\') {
    std::string rest = key.substr(1);
    const size_t start = rest.find_first_not_of(' ');
    rest.erase(0, start == std::string::npos ? rest.size() : start);
    strip_trailing(rest, " ");
    if (rest.empty()) return {};
    return "\"/ " + rest + "\"*";
  }
  std::string expr;
  size_t i = 0;
  while (i <= key.size()) {
    size_t j = key.find(' ', i);
    if (j == std::string::npos) j = key.size();
    const std::string word = key.substr(i, j - i);
    i = j + 1;
    if (word.empty() || word == "/" || word == ":") continue;
    if (!expr.empty()) expr += ' ';
    expr += "\"" + word + "\"*";
  }
  return expr;
}

std::string App::search(const std::string& text, int type, int limit) {
  {
    std::lock_guard<std::mutex> g(state_mutex);
    if (session.token.empty() || problem == "too_old") return "[]";
  }
  const std::string expr = search_match_expression(text);
  if (expr.empty()) return "[]";

  // The ranking reads only what the order needs; the output columns are
  // fetched for the rows that made the limit. One statement keeps both steps
  // on one snapshot of the database.
  std::string sql =
      "SELECT s.id, s.artist, s.title, s.discid, s.raw_path, s.raw_file, s.ftype, s.len "
      "FROM (SELECT songs_search.rowid AS hit, early_match_bonus(songs_search) AS raw_score, "
      "t.raw_path AS hit_path, t.raw_file AS hit_file "
      "FROM songs_search JOIN songs t ON t.id = songs_search.rowid "
      "WHERE songs_search MATCH ?1 AND t.len <> 0";
  if (type == 1) sql += " AND t.ftype IN (1, 2)";
  if (type == 2) sql += " AND t.ftype IN (3, 4)";
  if (type == 3) sql += " AND t.ftype = 5";
  sql += " ORDER BY raw_score DESC, t.raw_path, t.raw_file LIMIT ?2) AS top "
         "JOIN songs s ON s.id = top.hit "
         "ORDER BY top.raw_score DESC, top.hit_path COLLATE NOCASE, top.hit_file COLLATE NOCASE";

  std::string out = "[";
  std::lock_guard<std::mutex> g(db_mutex);
  if (!song_db) return "[]";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(song_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return "[]";
  }
  sqlite3_bind_text(st, 1, expr.data(), static_cast<int>(expr.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, limit > 0 ? limit : 250);
  auto text_of = [st](int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st, i))) : std::string_view();
  };
  bool first = true;
  while (sqlite3_step(st) == SQLITE_ROW) {
    if (!first) out += ',';
    first = false;
    out += "{\"id\":" + std::to_string(sqlite3_column_int64(st, 0));
    out += ",\"artist\":";
    jstr_append(out, text_of(1));
    out += ",\"title\":";
    jstr_append(out, text_of(2));
    out += ",\"discid\":";
    jstr_append(out, text_of(3));
    std::string path(text_of(4));
    path += '/';
    path += text_of(5);
    out += ",\"path\":";
    jstr_append(out, path);
    out += ",\"file\":";
    jstr_append(out, text_of(5));
    out += ",\"ftype\":" + std::to_string(sqlite3_column_int64(st, 6));
    out += ",\"len\":" + std::to_string(sqlite3_column_int64(st, 7)) + "}";
  }
  sqlite3_finalize(st);
  out += ']';
  return out;
}

}  // namespace ovc
