// The fingerprint and count of the songs an upload of the song list would carry.
#include <sqlite3.h>

#include <string>

#include "engine/app.h"
#include "foundation/sha256.h"
#include "foundation/sql.h"
#include "library/formats.h"
#include "library/songdb.h"

namespace ovc {

bool App::library_signature(std::string& sig, long long& count) {
  sig.clear();
  count = 0;
  const std::string types_text = setting(settings::kUploadTypes);
  const UploadTypes types = upload_types_from(types_text);
  std::string kinds;
  auto add = [&kinds](const char* k) { kinds += kinds.empty() ? k : std::string(",") + k; };
  if (types.music) add("1,2");
  if (types.karaoke) add("3,4");
  if (types.video) add("5");
  if (kinds.empty()) return false;

  // A connection of its own: the engine's is only used under db_mutex, and
  // this read may take a while on a large library.
  sqlite3* db = songdb_open(songlist_path(), nullptr);
  if (!db) return false;
  const std::string query =
      "SELECT discid, artist, title, track, kw_file, kw_path, kw_xtra, raw_path, raw_file, ftype, len "
      "FROM songs WHERE len > 0 AND ftype IN (" + kinds + ") ORDER BY id";
  Sha256 h;
  h.update(types_text);
  long long rows = 0;
  bool read_all = false;
  {
    sql::Stmt st(db, query);
    if (st) {
      static const unsigned char kUnit = 0x1F, kRecord = 0x1E;
      int rc;
      while ((rc = st.step()) == SQLITE_ROW) {
        for (int i = 0; i < 11; ++i) {
          // Blob first, then the size: integers come out as their decimal digits.
          const std::string_view bytes = st.bytes(i);
          if (!bytes.empty()) h.update(bytes.data(), bytes.size());
          h.update(&kUnit, 1);
        }
        h.update(&kRecord, 1);
        ++rows;
      }
      // A read cut short (a busy or damaged database) is no fingerprint.
      read_all = rc == SQLITE_DONE;
    }
  }
  sqlite3_close(db);
  if (!read_all) return false;
  sig = h.hex();
  count = rows;
  return true;
}

}  // namespace ovc
