// Song details of local paths, for the lists that show many songs at once.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "library/songdb.h"

namespace ovc {

// The song database's artist, title, length and kind for local paths, with
// the query prepared once for a whole list. The caller holds db_mutex.
class SongDetails {
 public:
  explicit SongDetails(sqlite3* song_db) : details_(song_db) {}
  // True when the song database has exactly this song; the outputs are
  // written only then.
  bool find(std::string_view local_path, std::string& artist, std::string& title, int& len,
            int& ftype);

 private:
  SongdbDetails details_;
};

// A local path is the song's folder, "/" and its file name; a backslash is an
// ordinary character of a Linux file name, so only the last "/" separates.
// npos when there is none.
size_t local_path_cut(std::string_view path);

// Texts from the service may write the separator either way.
size_t service_path_cut(std::string_view path);

}  // namespace ovc
