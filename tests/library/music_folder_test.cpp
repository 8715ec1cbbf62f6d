/*
 * Checks which folders are refused as a place for music, and with what message. Each path is
 * passed as plain text to system_folder_reason, and the whole answer is compared, so rewording a
 * message means changing it here too.
 */
#include "library/music_folder.h"

#include <gtest/gtest.h>

#include <string>

TEST(SystemFolderReason, RefusesDiskAndSystemFolders) {
  const std::string disk =
      "That's the whole startup disk. Choose the folders your music is in instead.";
  const std::string sys = "That's a system folder, not music.";
  struct Case {
    const char* path;
    const std::string& want;
  };
  // An empty answer means the folder is accepted; the empty path also gets one.
  const std::string none;
  // Names match as whole path parts, in exact letter case and from the root: /System is refused,
  // but /Systems, /system and /Users/dj/Library/Music are not. A backslash also separates, as
  // /etc\x shows. Under /run only what lies below /run/media is accepted.
  const Case cases[] = {
      {"/", disk},
      {"//", disk},
      {"///", disk},
      {"/System", sys},
      {"/Library/Music", sys},
      {"/usr/local/", sys},
      {"/private/var", sys},
      {"/opt", sys},
      {"/etc\\x", sys},
      {"/proc", sys},
      {"/proc/self", sys},
      {"/sys/", sys},
      {"/dev/shm", sys},
      {"/run/media", sys},
      {"/run/media/", sys},
      {"/run", sys},
      {"/run/user/1000/Music", sys},
      {"/run/mediax/dj", sys},
      {"/boot", sys},
      {"/lib", sys},
      {"/lib32", sys},
      {"/lib64/x", sys},
      {"/libx32", sys},
      {"/Users/dj/Library/Music", none},
      {"/home/dj/Music", none},
      {"/Systems", none},
      {"/library", none},
      {"/system", none},
      {"/Volumes/Disk/Music", none},
      {"/media/dj/Disk", none},
      {"/run/media/dj/Disk/Music", none},
      {"/run/media/dj", none},
      {"/mnt/music", none},
      {"/libraries", none},
      {"/devices", none},
      {"/running", none},
      {"", none},
  };
  for (const Case& c : cases) EXPECT_EQ(ovc::system_folder_reason(c.path), c.want) << c.path;
}
