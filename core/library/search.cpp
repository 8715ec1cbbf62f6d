// Song search.
#include "library/search.h"

#include <string>

#include "engine/app.h"
#include "foundation/text.h"

namespace ovc {

namespace {

void strip_trailing(std::string& s, const char* chars) {
  const size_t end = s.find_last_not_of(chars);
  // Text made only of the stripped characters becomes empty, which both callers test for.
  s.erase(end == std::string::npos ? 0 : end + 1);
}

}  // namespace

std::string search_match_expression(const std::string& text) {
  const std::string key = make_searchable_utf8(text, true);
  if (key.empty()) return {};
  // A leading quote asks for a phrase: key "ab cd" with its quotes gives "ab cd"*, adjacent words
  // in order, the last matched as a prefix.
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
    // The tokenizer counts '/' as a word character, so the phrase needs a lone '/' directly before
    // the words.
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
    // Quotes keep words such as OR from acting as FTS5 operators; the space between terms means
    // AND, so ab cd becomes "ab"* "cd"*.
    expr += "\"" + word + "\"*";
  }
  return expr;
}

std::string App::search(const std::string& text, int type, int limit) {
  if (!service_usable()) return "[]";
  const std::string expr = search_match_expression(text);
  if (expr.empty()) return "[]";
  const int rows = limit > 0 ? limit : 250;

  // The handle is tested and used under one lock.
  std::lock_guard<std::mutex> g(db_mutex);
  if (!song_db) return "[]";
  return songdb_search(song_db, expr, type, rows);
}

}  // namespace ovc
