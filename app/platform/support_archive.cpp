/*
 * Collects logs, crash reports and a short text in a temporary staging folder, then packs that
 * folder into one zip. save() drives it: copyTree() fills the staging folder, the crashReports
 * callback supplies the system reports, and writeZip() streams the result through libarchive into
 * a QSaveFile that is committed last. libarchive's functions are called through the table
 * archiveLib() fills, so its loaded flag must be checked first. Parts that can't be gathered are
 * left out, while a failure of the staging folder, the destination or the zip gives an empty path.
 */
#include "platform/support_archive.h"

#include <dlfcn.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <mutex>

namespace SupportArchive {

// Ends at minutes, so 21:07:45 gives "2107" and two saves within one minute share a name: the
// second replaces the first.
QString stamp(const QDateTime& when) {
  return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmm"));
}

// The time is spelled out in the user's locale for reading, unlike the fixed form of stamp() used
// in names.
QString aboutText(const Sources& s) {
  const QString version = s.versionText.isEmpty() ? QStringLiteral("?") : s.versionText;
  return QStringLiteral("Ovalis ") + version + QStringLiteral(" for Linux\n") + QStringLiteral("Linux: ") +
         s.systemName + QLatin1Char('\n') + QStringLiteral("Screens: ") + QString::number(s.screens) +
         QLatin1Char('\n') + QStringLiteral("Saved: ") +
         QLocale().toString(s.now.toLocalTime(), QLocale::LongFormat) + QLatin1Char('\n');
}

// A file that can't be opened, or has no such line, passes the search on to the next path.
QString systemName() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& raw : f.readAll().split('\n')) {
      const QString line = QString::fromUtf8(raw).trimmed();
      if (!line.startsWith(QLatin1String("PRETTY_NAME="))) continue;
      // 12 is the length of "PRETTY_NAME=".
      QString value = line.mid(12);
      // Quotes come off only as a matching pair; the size check keeps a lone quote from counting
      // as both ends.
      if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
          value.back() == value.front())
        value = value.mid(1, value.size() - 2);
      return value.replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\\\"),
                                                                                  QStringLiteral("\\"));
    }
  }
  return QStringLiteral("Linux");
}

namespace {

// Blocks until the tool ends. A failed start, a timeout, a crash and a non-zero exit all give an
// empty result, which callers treat as nothing to report.
QByteArray runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  // With no input to read, the tool can't sit waiting for an answer.
  p.setStandardInputFile(QProcess::nullDevice());
  p.start();
  // The limit is 10 seconds; a tool still running after that is killed below.
  if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    p.kill();
    return {};
  }
  return p.readAllStandardOutput();
}

// Copies a folder whole, leaving out links (they could point anywhere).
void copyTree(const QString& from, const QString& to) {
  // Made before looking at the entries, so an empty folder is still copied.
  QDir().mkpath(to);
  const QFileInfoList entries =
      QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& e : entries) {
    // Must come before isDir() and isFile(), which follow a link to its target.
    if (e.isSymLink()) continue;
    const QString target = to + QLatin1Char('/') + e.fileName();
    // Pipes, sockets and devices, which QDir::System also lists, match neither branch. A file that
    // fails to copy is left out without stopping the rest.
    if (e.isDir()) copyTree(e.filePath(), target);
    else if (e.isFile()) QFile::copy(e.filePath(), target);
  }
}

// A failed write is remembered rather than reported to libarchive: in its
// fatal state libarchive never ends the entry's deflate stream, which then
// leaks. The zip is closed as usual and the save counts as failed.
struct Writer {
  // Not owned: the caller of writeZip() commits or cancels it.
  QSaveFile* file;
  bool failed = false;
};

// libarchive, and the compression libraries it brings along, are loaded when
// the first archive is written, not with the program: its start need not
// wait for them.
struct ArchiveLib {
  // True only when every function below was found; otherwise some pointers may be null and none
  // should be called.
  bool loaded = false;
  // decltype takes each signature from the header without referring to the function itself, so the
  // program needs no link to the library.
  decltype(&::archive_write_new) write_new = nullptr;
  decltype(&::archive_write_free) write_free = nullptr;
  decltype(&::archive_write_set_format_zip) write_set_format_zip = nullptr;
  decltype(&::archive_write_open) write_open = nullptr;
  decltype(&::archive_write_header) write_header = nullptr;
  decltype(&::archive_write_data) write_data = nullptr;
  decltype(&::archive_write_close) write_close = nullptr;
  decltype(&::archive_entry_new) entry_new = nullptr;
  decltype(&::archive_entry_free) entry_free = nullptr;
  decltype(&::archive_entry_clear) entry_clear = nullptr;
  decltype(&::archive_entry_set_pathname_utf8) entry_set_pathname_utf8 = nullptr;
  decltype(&::archive_entry_set_mtime) entry_set_mtime = nullptr;
  decltype(&::archive_entry_set_filetype) entry_set_filetype = nullptr;
  decltype(&::archive_entry_set_perm) entry_set_perm = nullptr;
  decltype(&::archive_entry_set_size) entry_set_size = nullptr;
};

template <typename F>
bool find(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(::dlsym(lib, name));
  return fn != nullptr;
}

// Loaded once and kept for the life of the process.
const ArchiveLib& archiveLib() {
  // call_once lets several threads ask at the same time. A failed load is not tried again: loaded
  // then stays false until the program ends.
  static ArchiveLib l;
  static std::once_flag once;
  std::call_once(once, [] {
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of an archive;
    // RTLD_LOCAL keeps the library's names out of later symbol lookups.
    void* lib = ::dlopen(OVALIS_ARCHIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    l.loaded = find(lib, "archive_write_new", l.write_new) && find(lib, "archive_write_free", l.write_free) &&
               find(lib, "archive_write_set_format_zip", l.write_set_format_zip) &&
               find(lib, "archive_write_open", l.write_open) && find(lib, "archive_write_header", l.write_header) &&
               find(lib, "archive_write_data", l.write_data) && find(lib, "archive_write_close", l.write_close) &&
               find(lib, "archive_entry_new", l.entry_new) && find(lib, "archive_entry_free", l.entry_free) &&
               find(lib, "archive_entry_clear", l.entry_clear) &&
               find(lib, "archive_entry_set_pathname_utf8", l.entry_set_pathname_utf8) &&
               find(lib, "archive_entry_set_mtime", l.entry_set_mtime) &&
               find(lib, "archive_entry_set_filetype", l.entry_set_filetype) &&
               find(lib, "archive_entry_set_perm", l.entry_set_perm) &&
               find(lib, "archive_entry_set_size", l.entry_set_size);
  });
  return l;
}

// Reports the full length even after a failure, so libarchive carries on normally; the failed flag
// is the only trace, and writeZip() must check it.
la_ssize_t writeBlock(struct archive*, void* data, const void* buffer, size_t length) {
  auto* w = static_cast<Writer*>(data);
  if (!w->failed && w->file->write(static_cast<const char*>(buffer), qint64(length)) != qint64(length)) {
    w->failed = true;
  }
  return la_ssize_t(length);
}

// Writes folder into the zip under the name top/, with every entry inside.
bool writeZip(QSaveFile& out, const QString& folder, const QString& top) {
  const ArchiveLib& lib = archiveLib();
  if (!lib.loaded) return false;
  std::unique_ptr<archive, decltype(&archive_write_free)> a(lib.write_new(), lib.write_free);
  Writer w{&out};
  // The format has to be set before the archive is opened. The open and close callbacks are null
  // because the file is already open and is finished by save().
  if (lib.write_set_format_zip(a.get()) != ARCHIVE_OK ||
      lib.write_open(a.get(), &w, nullptr, writeBlock, nullptr) != ARCHIVE_OK)
    return false;
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(lib.entry_new(), lib.entry_free);
  // Answers false only when libarchive refuses something, warnings on a header included.
  auto add = [&](const QFileInfo& info, const QString& name) -> bool {
    // The one entry object is reused; without clearing, a file's size would carry over to the next
    // folder.
    lib.entry_clear(entry.get());
    const QByteArray path = name.toUtf8();
    lib.entry_set_pathname_utf8(entry.get(), path.constData());
    lib.entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
    if (info.isDir()) {
      lib.entry_set_filetype(entry.get(), AE_IFDIR);
      lib.entry_set_perm(entry.get(), 0755);
      return lib.write_header(a.get(), entry.get()) == ARCHIVE_OK;
    }
    QFile in(info.filePath());
    if (!in.open(QIODevice::ReadOnly)) return true;  // a part that can't be read is left out
    lib.entry_set_filetype(entry.get(), AE_IFREG);
    // Fixed permissions, not those of the source file.
    lib.entry_set_perm(entry.get(), 0644);
    // The size goes into the header, so it must be set before write_header().
    lib.entry_set_size(entry.get(), in.size());
    if (lib.write_header(a.get(), entry.get()) != ARCHIVE_OK) return false;
    char buffer[65536];
    qint64 total = 0;
    // Copies in pieces of 64 KiB: a file of 150000 bytes goes as 65536, 65536 and 18928. A failed
    // output ends the loop early.
    while (total < info.size() && !w.failed) {
      const qint64 n = in.read(buffer, sizeof buffer);
      if (n <= 0) break;
      if (lib.write_data(a.get(), buffer, size_t(n)) != n) return false;
      total += n;
    }
    return true;
  };
  if (!add(QFileInfo(folder), top + QLatin1Char('/'))) return false;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  // QDirIterator promises no order. Sorting makes it repeatable and puts a folder before its
  // contents, as "logs" sorts before "logs/a.txt".
  QStringList names;
  while (it.hasNext()) names.append(it.next());
  names.sort();
  bool ok = true;
  for (const QString& path : names) {
    if (w.failed) break;
    const QFileInfo info(path);
    if (info.isSymLink()) continue;
    QString name = top + QLatin1Char('/') + QDir(folder).relativeFilePath(path);
    // The trailing slash marks a folder entry in a zip.
    if (info.isDir()) name += QLatin1Char('/');
    if (!add(info, name)) {
      ok = false;
      break;
    }
  }
  // Closing still writes data, the zip's central directory among it, so w.failed is read only
  // after this. It also runs when the loop stopped early.
  const bool closed = lib.write_close(a.get()) == ARCHIVE_OK;
  return ok && closed && !w.failed;
}

}  // namespace

// Lists the dumps, then runs the tool once more for each one chosen. With the default of 3 that is
// up to four runs of at most 10 seconds each, all blocking the caller.
QList<CrashReport> coredumpReports(int newest) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("coredumpctl"));
  if (tool.isEmpty()) return {};
  const QByteArray listed = runTool(tool, {QStringLiteral("--no-pager"), QStringLiteral("--json=short"),
                                           QStringLiteral("list"), QStringLiteral("COREDUMP_COMM=ovalis")});
  struct Entry {
    qint64 pid;
    qint64 micros;
  };
  QList<Entry> entries;
  // Empty or unreadable output parses to an empty array, which gives no reports.
  for (const QJsonValue& v : QJsonDocument::fromJson(listed).array()) {
    const QJsonObject o = v.toObject();
    // Microseconds since 1970 are around 1.7e15, below 2^53, so the double holds them exactly.
    entries.append({qint64(o.value(QStringLiteral("pid")).toDouble()),
                    qint64(o.value(QStringLiteral("time")).toDouble())});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.micros > b.micros; });
  QList<CrashReport> out;
  for (const Entry& e : entries.mid(0, newest)) {
    const QByteArray text = runTool(tool, {QStringLiteral("--no-pager"), QStringLiteral("info"),
                                           QStringLiteral("COREDUMP_PID=") + QString::number(e.pid)});
    // A skipped dump is not replaced by an older one, so fewer than newest may come back.
    if (text.isEmpty()) continue;
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(e.micros / 1000);
    out.append({QStringLiteral("ovalis-") + QString::number(e.pid) + QLatin1Char('-') +
                    when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + QStringLiteral(".txt"),
                when, text});
  }
  return out;
}

// The staging folder is deleted by its destructor on every return.
QString save(const Sources& s) {
  const QString name = QStringLiteral("Ovalis-log-") + stamp(s.now);
  // A private folder of its own: nothing another user planted in the shared
  // temporary folder is followed or removed.
  QTemporaryDir staging(QDir::tempPath() + QStringLiteral("/ovalis-log-XXXXXX"));
  if (!staging.isValid()) return {};
  const QString root = staging.path();
  for (const QString& part : {QStringLiteral("logs"), QStringLiteral("crashes")}) {
    const QFileInfo from(s.dataDir + QLatin1Char('/') + part);
    // The link test is needed here because copyTree() checks the entries of a folder, not the
    // folder it is given.
    if (from.isDir() && !from.isSymLink()) copyTree(from.filePath(), root + QLatin1Char('/') + part);
  }
  // Calling an unset std::function would throw.
  QList<CrashReport> reports = s.crashReports ? s.crashReports() : QList<CrashReport>{};
  // Newest first; a report without a time counts as the most distant past.
  std::stable_sort(reports.begin(), reports.end(), [](const CrashReport& a, const CrashReport& b) {
    // Any valid time goes before an invalid one.
    if (a.time.isValid() != b.time.isValid()) return a.time.isValid();
    return a.time > b.time;
  });
  if (!reports.isEmpty()) {
    const QString folder = root + QStringLiteral("/system-crash-reports");
    QDir().mkpath(folder);
    // Three at most, however many the callback returned.
    for (const CrashReport& r : reports.mid(0, 3)) {
      // fileName() drops any folder part, so "../x.txt" is written as "x.txt" inside this folder.
      QFile f(folder + QLatin1Char('/') + QFileInfo(r.name).fileName());
      if (f.open(QIODevice::WriteOnly)) f.write(r.text);
    }
  }
  QSaveFile about(root + QStringLiteral("/about.txt"));
  if (about.open(QIODevice::WriteOnly)) {
    about.write(aboutText(s).toUtf8());
    about.commit();
  }
  // An empty path would make QDir mean the working directory.
  if (s.downloadsDir.isEmpty()) return {};
  QDir().mkpath(s.downloadsDir);
  const QString path = QDir(s.downloadsDir).filePath(name + QStringLiteral(".zip"));
  // Written beside the previous archive and put in its place only when
  // complete, so a failed save leaves the previous one.
  QSaveFile out(path);
  // Where no temporary file can be made beside the target, open() fails instead of overwriting the
  // previous archive in place.
  out.setDirectWriteFallback(false);
  if (!out.open(QIODevice::WriteOnly)) return {};
  if (!writeZip(out, root, name)) {
    out.cancelWriting();
    return {};
  }
  return out.commit() ? path : QString();
}

}  // namespace SupportArchive
