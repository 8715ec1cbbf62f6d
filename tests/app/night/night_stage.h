// The stage of the night test: a private X server with openbox, a private
// D-Bus bus with an unlocked keyring and dunst, a PulseAudio server with two
// null sinks, the stand-in service, a generated music folder, and the real
// program started on all of them as a separate process, driven with xdotool.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <vector>

#include "support/app_testkit.h"
#include "support/desktop_services.h"
#include "support/standin_process.h"
#include "support/x_server.h"

namespace night {

inline XServer::Options screen() {
  XServer::Options o;
  o.size = QSize(1280, 800);
  o.windowManager = true;
  return o;
}

// The media fixtures of every kind the scan takes, each copied under a few
// names into Music/<kind>/, `copies` times.
inline int makeMusic(const QString& root, int copies) {
  struct Group {
    const char* group;
    const char* folder;
    std::vector<const char*> names;
  };
  const QList<Group> groups = {
      {"audio", "Songs",
       {"cbr_info.mp3", "vbr_xing.mp3", "lame_tags.mp3", "id3v2_latin1.mp3", "eyed3_v24.mp3", "list.wav",
        "tagged.aiff", "mono_crc.mp3"}},
      {"containers", "More",
       {"id3.flac", "tagged.flac", "gnre.m4a", "moov_first.m4a", "vorbis.ogg", "opus.opus", "tagged.wma",
        "tagged.aac"}},
      {"containers", "Videos", {"fragmented.mp4", "ffmpeg.mkv", "video.avi", "webm.webm", "mpeg1.mpg"}},
      {"audio", "Karaoke", {"karaoke_deflate.zip", "karaoke_stored.zip"}},
  };
  int made = 0;
  for (const Group& g : groups) {
    const QString dir = root + QLatin1Char('/') + QLatin1String(g.folder);
    QDir().mkpath(dir);
    for (int i = 0; i < copies; ++i) {
      for (const char* n : g.names) {
        const QString name = QLatin1String(n);
        const QString from = apptest::StandinProcess::fixture(QLatin1String(g.group), name);
        const QString to = dir + QStringLiteral("/%1 Artist %2 - %3").arg(i).arg(made).arg(name);
        if (QFile::copy(from, to)) ++made;
      }
    }
  }
  // A karaoke pair: the sound and its graphics beside it.
  const QString k = root + QStringLiteral("/Karaoke");
  for (int i = 0; i < copies; ++i) {
    QFile::copy(apptest::StandinProcess::fixture(QStringLiteral("zips"), QStringLiteral("song.mp3")),
                k + QStringLiteral("/SC%1 - Singer - Song.mp3").arg(1000 + i));
    QFile::copy(apptest::StandinProcess::fixture(QStringLiteral("zips"), QStringLiteral("song.cdg")),
                k + QStringLiteral("/SC%1 - Singer - Song.cdg").arg(1000 + i));
    made += 2;
  }
  return made;
}

// A crate of `count` more songs in Music/Crate: hard links to the songs of
// Music/Songs but one, which cost no disk, so that the read pass lasts long enough
// for its progress to be read and pictured from outside. The number made.
inline int makeCrate(const QString& root, int count) {
  QStringList songs;
  for (QDirIterator it(root + QStringLiteral("/Songs"), QDir::Files); it.hasNext();) songs.append(it.next());
  // Not the one song the night searches for, so its results stay few.
  songs.removeIf([](const QString& s) { return s.contains(QLatin1String("lame_tags")); });
  songs.sort();
  const QString dir = root + QStringLiteral("/Crate");
  QDir().mkpath(dir);
  int made = 0;
  for (int i = 0; i < count && !songs.isEmpty(); ++i) {
    const QString from = songs[i % songs.size()];
    const QString to = dir + QStringLiteral("/Crate %1 - ").arg(i) + QFileInfo(from).fileName();
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) ++made;
  }
  return made;
}

// An unlocked keyring on the private bus, for the session the program keeps.
class Keyring {
 public:
  explicit Keyring(const apptest::PrivateBus& bus) {
    QProcessEnvironment env = bus.environment();
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
    p_.setProcessEnvironment(env);
    p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p_.setStandardOutputFile(QProcess::nullDevice());
    p_.start(QStringLiteral("gnome-keyring-daemon"),
             {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground")});
    if (p_.waitForStarted(5000)) {
      p_.write("pw");
      p_.closeWriteChannel();
    }
    QThread::msleep(300);
  }
  ~Keyring() {
    p_.terminate();
    if (!p_.waitForFinished(3000)) p_.kill();
    p_.waitForFinished(2000);
  }

 private:
  QTemporaryDir home_;
  QProcess p_;
};

// Where the pictures of each state go: the build folder's screenshots/night.
inline QString shotsDir() {
  const QString dir = qEnvironmentVariableIsSet("OVALIS_SCREENSHOTS")
                          ? qEnvironmentVariable("OVALIS_SCREENSHOTS") + QStringLiteral("/night")
                          : QStringLiteral(OVALIS_BIN_DIR "/../screenshots/night");
  QDir().mkpath(dir);
  return QDir::cleanPath(dir);
}

// One sqlite3 query on a database file; its output, trimmed.
inline QString sql(const QString& db, const QString& query) {
  QProcess p;
  p.start(QStringLiteral("sqlite3"), {db, query});
  if (!p.waitForFinished(20000)) return QStringLiteral("(sqlite3 timed out)");
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

}  // namespace night
