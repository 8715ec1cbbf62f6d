/*
 * Sets up an engine with known songs and examines its data with outside programs. seed_songs
 * writes the rows before ovc_start runs, so the engine finds them when it starts. SQL goes to the
 * sqlite3 program and JSON to Python, each in its own process, so a check doesn't rest on the
 * engine's own reader or writer.
 */
#include "support/engine_kit.h"

#include <sqlite3.h>

#include "foundation/song_row.h"
#include "foundation/text.h"
#include "library/songdb.h"

namespace testkit {

bool seed_songs(const std::string& songlist_path, const std::vector<SeedSong>& songs) {
  sqlite3* db = ovc::songdb_open(songlist_path, nullptr);
  if (!db) return false;
  sqlite3_stmt* st = nullptr;
  // If this fails, st stays null and ok is false: the loop ends before it binds anything, and
  // finalizing null does nothing.
  bool ok = sqlite3_prepare_v2(db,
                               "INSERT INTO songs (artist, title, track, kw_file, kw_path, kw_xtra, "
                               "raw_path, raw_file, ftype, len, mtime, last_seen) "
                               "VALUES (?,?,0,?,?,?,?,?,?,?,0,0)",
                               -1, &st, nullptr) == SQLITE_OK;
  auto text16 = [&](int i, const std::u16string& s) {
    // The length is in bytes, two for each UTF-16 unit, so "Jo" is 4. SQLITE_TRANSIENT makes
    // SQLite copy the text, which it must: the strings passed in are mostly temporaries, gone
    // before the step runs.
    sqlite3_bind_text16(st, i, s.data(), int(s.size() * 2), SQLITE_TRANSIENT);
  };
  for (const SeedSong& s : songs) {
    if (!ok) break;
    const ovc::SongRow row = ovc::make_song_row(ovc::utf8_to_u16(s.folder + "/" + s.file), s.ftype);
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    sqlite3_reset(st);
    text16(1, ovc::utf8_to_u16(s.artist));
    text16(2, ovc::utf8_to_u16(s.title));
    text16(3, row.kw_file);
    text16(4, row.kw_path);
    text16(5, u"");
    text16(6, ovc::utf8_to_u16(s.folder));
    text16(7, ovc::utf8_to_u16(s.file));
    sqlite3_bind_int(st, 8, s.ftype);
    sqlite3_bind_int(st, 9, s.len);
    ok = sqlite3_step(st) == SQLITE_DONE;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return ok;
}

EngineWithSongs::EngineWithSongs(const std::vector<SeedSong>& songs) : dir_(tmp_.file("data")) {
  run("mkdir -p " + shell_quote(dir_));
  // When seeding fails engine_ stays null. events(), count() and last() use it unchecked, so a
  // test has to check started() first.
  if (seed_songs(dir_ + "/songlist.db", songs)) engine_ = std::make_unique<RunningEngine>(dir_);
}

std::string EngineWithSongs::last(int code) {
  std::vector<std::string> all = events().of(code);
  return all.empty() ? std::string() : all.back();
}

bool EngineWithSongs::restart() {
  // The old engine must shut down first; assigning alone would start the new one while the old
  // still ran.
  engine_.reset();
  engine_ = std::make_unique<RunningEngine>(dir_);
  return started();
}

std::string sqlite_cli(const std::string& db_path, const std::string& sql) {
  // The timeout lets the program wait up to five seconds for a lock the engine holds, instead of
  // failing at once.
  return run("/usr/bin/sqlite3 -batch -separator '|' -cmd '.timeout 5000' " + shell_quote(db_path) +
             " " + shell_quote(sql))
      .out;
}

// The script catches decoding errors itself and exits with 0, so they come back as "ERROR: " and
// the reason. An exception in the expression isn't caught and shows as an exit status instead.
std::string py_json(const std::string& text, const std::string& expression) {
  TempDir tmp;
  const std::string input = tmp.file("in.json");
  if (!write_file(input, text)) return "ERROR: can't write the input";
  static const char kScript[] =
      "import json,sys\n"
      "def no_constant(c): raise ValueError('constant ' + c)\n"
      "def no_duplicates(pairs):\n"
      "  keys=[k for k,_ in pairs]\n"
      "  if len(keys)!=len(set(keys)): raise ValueError('duplicate key')\n"
      "  return dict(pairs)\n"
      "try:\n"
      "  d=json.loads(open(sys.argv[1],'rb').read().decode('utf-8'),parse_constant=no_constant,"
      "object_pairs_hook=no_duplicates)\n"
      "except Exception as e:\n"
      "  sys.stdout.write('ERROR: '+str(e)); sys.exit(0)\n"
      "sys.stdout.write(repr(eval(sys.argv[2])))\n";
  CommandResult r = run("/usr/bin/python3 -c " + shell_quote(kScript) + " " + shell_quote(input) + " " +
                        shell_quote(expression));
  if (r.status != 0) return "ERROR: python exited with " + std::to_string(r.status);
  return r.out;
}

// Each text goes into a file named by its index, so any bytes reach Python unchanged. The ASCII
// output escapes newlines inside strings, which keeps one value on one line and lets the loop
// below split on "\n".
std::vector<std::string> strict_decode(const std::vector<std::string>& texts) {
  TempDir tmp;
  for (size_t i = 0; i < texts.size(); ++i) write_file(tmp.file(std::to_string(i)), texts[i]);
  const std::string py =
      "import json,sys\n"
      "for i in range(int(sys.argv[2])):\n"
      "  b=open(sys.argv[1]+'/'+str(i),'rb').read()\n"
      "  try: print(json.dumps(json.loads(b.decode('utf-8')),ensure_ascii=True))\n"
      "  except Exception: print('ERROR')\n";
  auto r = run("/usr/bin/python3 -c " + shell_quote(py) + " " + shell_quote(tmp.path()) + " " +
               std::to_string(texts.size()));
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(r.out.substr(start, end - start));
  return out;
}

// The decoded value is written again and compared with the file: {"a": 1} becomes {"a":1}, so the
// space makes it false. Non-ASCII letters must stand unescaped. An "ERROR" answer isn't "True" and
// so gives false as well.
bool is_compact_json(const std::string& text) {
  return py_json(text,
                 "json.dumps(d,separators=(',',':'),ensure_ascii=False)==open(sys.argv[1],'rb')"
                 ".read().decode('utf-8')") == "True";
}

}  // namespace testkit
