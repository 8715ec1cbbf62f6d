/*
 * Checks what a dragged row carries and which drops count as going into other software. The
 * payload tests build rows over a real temporary file and a path that does not exist, then compare
 * the resulting mime data with a table. The drop tests work on the object from DragOut::shared(),
 * which keeps its window list and its droppedInside flag between calls, so they set both before
 * asking and take the list away again at the end.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "model/drag_out.h"
#include "platform/x11_windows.h"

namespace {

// One file that exists and one path that is never created. The directory has to be declared first,
// because both paths are built from it during initialisation. The spaces and parentheses in the
// song's name matter to the encoding test.
struct Files {
  QTemporaryDir dir;
  QString song = dir.filePath(QStringLiteral("Artist - Song (key).mp3"));
  QString missing = dir.filePath(QStringLiteral("gone.mp3"));
  Files() {
    QFile f(song);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ID3");
  }
};

RequestItem request(qint64 id, const QString& kind, const QString& file) {
  RequestItem r;
  r.id = id;
  r.kind = kind;
  r.file = file;
  return r;
}

QueueItem entry(qint64 id, const QString& file) {
  QueueItem q;
  q.id = id;
  q.file = file;
  return q;
}

SongItem song(qint64 id, const QString& path) {
  SongItem s;
  s.id = id;
  s.path = path;
  s.file = QStringLiteral("ignored.mp3");  // the path is what is dragged
  return s;
}

}  // namespace

// A song request or a rotation entry can be dragged without its file, as the row identifier alone
// is worth carrying. A search result has no identifier, so a missing file or a folder leaves
// nothing to drag. Requests of the other kinds are refused even though their file exists.
TEST(DragOut, PayloadsCarryTheSongFileAndTheRowIdentifier) {
  Files f;
  const QString none;
  struct Case {
    const char* what;
    DragPayload payload;
    bool draggable;
    QString url;  // empty: no file address
    QString type;
    QByteArray id;
  } cases[] = {
      {"song request with its file", DragPayload::request(request(7, QStringLiteral("song"), f.song)), true, f.song,
       ovcRequestType(), "7"},
      {"the DJ's own request keeps its minus sign", DragPayload::request(request(-42, QStringLiteral("song"), f.song)),
       true, f.song, ovcRequestType(), "-42"},
      {"song request whose file is missing", DragPayload::request(request(8, QStringLiteral("song"), f.missing)), true,
       none, ovcRequestType(), "8"},
      {"message", DragPayload::request(request(9, QStringLiteral("message"), f.song)), false, none, none, {}},
      {"selfie", DragPayload::request(request(10, QStringLiteral("selfie"), f.song)), false, none, none, {}},
      {"note from the service", DragPayload::request(request(11, QStringLiteral("server"), f.song)), false, none, none,
       {}},
      {"rotation entry", DragPayload::queueItem(entry(3, f.song)), true, f.song, ovcQueueItemType(), "3"},
      {"rotation entry whose file is missing", DragPayload::queueItem(entry(4, f.missing)), true, none,
       ovcQueueItemType(), "4"},
      {"rotation entry without a file", DragPayload::queueItem(entry(-5, none)), true, none, ovcQueueItemType(), "-5"},
      {"search result", DragPayload::song(song(12, f.song)), true, f.song, none, {}},
      {"search result whose file is missing", DragPayload::song(song(13, f.missing)), false, none, none, {}},
      {"search result naming a folder", DragPayload::song(song(14, f.dir.path())), false, none, none, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QMimeData> data(DragOut::item(c.payload));
    // This has to come before the data is used: a null result is the right answer for some rows,
    // and a mismatch ends the test here instead of reaching a null pointer.
    ASSERT_EQ(data != nullptr, c.draggable);
    if (!data) continue;
    QStringList expected;
    if (!c.url.isEmpty()) {
      expected << fileUrlType();
      ASSERT_EQ(data->urls().size(), 1);
      EXPECT_EQ(data->urls().first(), QUrl::fromLocalFile(c.url));
      EXPECT_TRUE(data->urls().first().isLocalFile());
    }
    if (!c.type.isEmpty()) {
      expected << c.type;
      EXPECT_EQ(data->data(c.type), c.id);
    }
    // The whole list of formats is compared, so an unexpected extra one fails too. Sorting both
    // sides keeps their order out of the comparison.
    QStringList formats = data->formats();
    formats.sort();
    expected.sort();
    EXPECT_EQ(formats, expected);
  }
}

TEST(DragOut, FileAddressesAreEncodedForOtherPrograms) {
  Files f;
  std::unique_ptr<QMimeData> data(DragOut::item(DragPayload::queueItem(entry(1, f.song))));
  ASSERT_TRUE(data);
  // text/uri-list as other programs read it: percent-encoded, CRLF-ended.
  const QByteArray list = data->data(fileUrlType());
  EXPECT_TRUE(list.startsWith("file:///")) << list.constData();
  EXPECT_TRUE(list.contains("Artist%20-%20Song%20(key).mp3")) << list.constData();
}

namespace {

struct TableWindows : WindowList {
  // No value stands for a window list that cannot be read.
  std::optional<QList<Window>> list;
  int reads = 0;
  std::optional<QList<Window>> frontToBack() override {
    ++reads;
    return list;
  }
};

WindowList::Window window(QRect r, QStringList classes, WindowList::Kind kind = WindowList::Kind::Ordinary) {
  return {r, std::move(classes), kind};
}

}  // namespace

TEST(DragOut, EndOfDragCountsOnlyDropsIntoOtherSoftware) {
  auto windows = std::make_shared<TableWindows>();
  DragOut& out = DragOut::shared();
  out.setWindowList(windows);
  // The rectangles meet at x = 500: (100, 100) falls on the DJ software, (700, 100) on the file
  // manager and (1200, 100) on neither.
  const QRect left(0, 0, 500, 500), right(500, 0, 500, 500);
  windows->list = QList<WindowList::Window>{
      window(left, {QStringLiteral("djsoftware"), QStringLiteral("DJSoftware")}),
      window(right, {QStringLiteral("org.gnome.Nautilus"), QStringLiteral("Org.gnome.Nautilus")})};
  struct Case {
    const char* what;
    Qt::DropAction op;
    bool inside;
    QPoint at;
    bool other;
  } cases[] = {
      {"dropped on the DJ software", Qt::CopyAction, false, {100, 100}, true},
      {"linked by the DJ software", Qt::LinkAction, false, {100, 100}, true},
      {"cancelled", Qt::IgnoreAction, false, {100, 100}, false},
      {"taken by one of the program's own targets", Qt::CopyAction, true, {100, 100}, false},
      {"dropped on the file manager", Qt::CopyAction, false, {700, 100}, false},
      {"dropped on the bare desktop", Qt::CopyAction, false, {1200, 100}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The flag stays on the shared object, so it is set for each row; otherwise the row with a
    // drop on an own target would spoil the ones after it.
    out.droppedInside = c.inside;
    EXPECT_EQ(out.droppedIntoOtherSoftware(c.op, c.at), c.other);
  }
  // A window list that cannot be read counts the drop as one into other software.
  windows->list.reset();
  out.droppedInside = false;
  EXPECT_FALSE(out.droppedOnFinder({100, 100}));
  EXPECT_TRUE(out.droppedIntoOtherSoftware(Qt::CopyAction, {100, 100}));
  // Takes the table away from the shared object, so that later tests do not find these windows.
  out.setWindowList(nullptr);
}

TEST(DragOut, WithoutX11NoDropIsOnTheFileManager) {
  // The tests run on the offscreen platform: there is no window list.
  EXPECT_EQ(X11Windows::forApplication(), nullptr);
  DragOut& out = DragOut::shared();
  out.setWindowList(nullptr);
  EXPECT_FALSE(out.droppedOnFinder({10, 10}));
}
