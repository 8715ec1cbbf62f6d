// The settings the core reads and writes in ovc.db, each written once with the
// value it stands for while it was never set.
#pragma once

namespace ovc {

struct Setting {
  const char* key;
  const char* fallback;
};

namespace settings {

inline constexpr Setting kAutoUpdate{"auto_update", "1"};    // watch the folders; "0" off
inline constexpr Setting kAutoUpload{"auto_upload", "1"};    // "0" off
inline constexpr Setting kFolders{"folders", ""};            // music folders, one a line
inline constexpr Setting kFormats{"formats", ""};            // enabled formats; empty: the defaults
inline constexpr Setting kLastUpload{"last_upload", ""};     // Unix seconds
inline constexpr Setting kReaderVersion{"reader_version", "1"};
inline constexpr Setting kRequestStatus{"request_status", "2"};  // 1 on, 2 off, 3 disabled
inline constexpr Setting kRequestsNewestFirst{"requests_newest_first", ""};  // "1" on
inline constexpr Setting kTagsInZips{"tags_in_zips", ""};    // "1" on
inline constexpr Setting kUploadHeldSig{"upload_held_sig", ""};
inline constexpr Setting kUploadListId{"upload_list_id", ""};
inline constexpr Setting kUploadNotBefore{"upload_not_before", "0"};  // Unix seconds
inline constexpr Setting kUploadSig{"upload_sig", ""};
inline constexpr Setting kUploadSongs{"upload_songs", "0"};
inline constexpr Setting kUploadTypes{"upload_types", "music,karaoke,video"};
inline constexpr Setting kUseQueue{"use_queue", "1"};        // "0" off

}  // namespace settings
}  // namespace ovc
