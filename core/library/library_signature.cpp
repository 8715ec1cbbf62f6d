// The fingerprint and count of the songs an upload of the song list would carry.
#include <sqlite3.h>

#include <string>

#include "engine/app.h"
#include "foundation/sha256.h"
#include "library/formats.h"
#include "library/songdb.h"

namespace ovc {

bool App::library_signature(std::string& sig, long long& count) {
  sig.clear();
  count = 0;
  const std::string types_text = setting(settings::kUploadTypes);
  const UploadTypes types = upload_types_from(types_text);
  if (!types.music && !types.karaoke && !types.video) return false;

  // A connection of its own: the engine's is only used under db_mutex, and
  // this read may take a while on a large library.
  sqlite3* db = songdb_open(songlist_path(), nullptr);
  if (!db) return false;
  Sha256 h;
  h.update(types_text);
  long long rows = 0;
  const bool read_all = songdb_hash_upload_songs(db, types, h, &rows);
  sqlite3_close(db);
  if (!read_all) return false;
  sig = h.hex();
  count = rows;
  return true;
}

}  // namespace ovc
