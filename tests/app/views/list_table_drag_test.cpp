// Real drags out of the program's lists under a private X server with a
// window manager, driven with xdotool: into another program, onto a file
// manager, cancelled, back onto the program's own lists and text fields, and
// out of a drop-down window that folds away.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <memory>

#include "support/x_clients.h"
#include "support/x_server.h"

namespace {

enum class Finish { Drop, Escape, Hold };

struct Stage {
  XServer server{[] {
    XServer::Options o;
    o.windowManager = true;
    o.size = QSize(1280, 800);
    return o;
  }()};
  QTemporaryDir dir;
  QStringList files;
  std::unique_ptr<XClient> app;
  std::unique_ptr<XClient> dj;
  QMap<QString, QRect> geom;
  const QRect djPlace{100, 450, 400, 250};

  // `scale`: the program's Qt scale factor; geometries are kept in the
  // screen's pixels, as xdotool takes them.
  bool start(int scale = 1) {
    if (!server.start()) {
      ADD_FAILURE() << server.error().toStdString();
      return false;
    }
    for (const char* name : {"Ann - First.mp3", "Bob - Second.mp3", "Cat - Third.mp3"}) {
      files << dir.filePath(QString::fromLatin1(name));
      QFile f(files.last());
      if (!f.open(QIODevice::WriteOnly)) return false;
      f.write("ID3");
    }
    QProcessEnvironment env;
    if (scale != 1) env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    app = std::make_unique<XClient>(server, testProgram(QStringLiteral("list_window")), files, env);
    if (app->waitForLine(QStringLiteral("ready"), 20000).isEmpty()) {
      ADD_FAILURE() << "the program's windows did not come up";
      return false;
    }
    for (const QString& line : app->lines()) {
      const QStringList f = line.split(QLatin1Char(' '));
      if (f.size() == 6 && f[0] == QLatin1String("geom"))
        geom[f[1]] = QRect(f[2].toInt() * scale, f[3].toInt() * scale, f[4].toInt() * scale, f[5].toInt() * scale);
    }
    dj = openTarget(QStringLiteral("djsoftware"), djPlace);
    return dj != nullptr;
  }

  std::unique_ptr<XClient> openTarget(const QString& cls, QRect r) {
    auto c = std::make_unique<XClient>(
        server, testProgram(QStringLiteral("x_window")),
        QStringList{QStringLiteral("--class"), cls, QStringLiteral("--accept-drops"), QStringLiteral("--place"),
                    QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())});
    if (c->waitForLine(QStringLiteral("ready "), 20000).isEmpty()) {
      ADD_FAILURE() << "no window for " << cls.toStdString();
      return nullptr;
    }
    QThread::msleep(200);  // let the window manager place it
    return c;
  }

  void xdo(const QStringList& args) { EXPECT_TRUE(server.run(QStringLiteral("xdotool"), args)) << args.join(QLatin1Char(' ')).toStdString(); }
  void moveTo(QPoint p) { xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}); }

  // Presses on `from`, moves in small steps along `path` and ends the drag.
  void drag(QPoint from, const QList<QPoint>& path, Finish finish) {
    moveTo(from);
    QThread::msleep(150);
    xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
    QThread::msleep(150);
    // Past the drag distance first, in small steps.
    for (QPoint step : {QPoint(3, 4), QPoint(8, 10), QPoint(14, 18)}) {
      moveTo(from + step);
      QThread::msleep(60);
    }
    QPoint at = from + QPoint(14, 18);
    for (QPoint to : path) {
      for (int i = 1; i <= 5; ++i) {
        moveTo(at + (to - at) * i / 5);
        QThread::msleep(60);
      }
      at = to;
    }
    QThread::msleep(300);
    end(finish);
  }
  void end(Finish finish) {
    if (finish == Finish::Escape) {
      xdo({QStringLiteral("key"), QStringLiteral("Escape")});
      QThread::msleep(200);
      xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
    } else if (finish == Finish::Drop) {
      xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
    }
  }
  std::string ended(const QString& list) {
    return app->waitForLine(QStringLiteral("ended ") + list + QLatin1Char(' '), 15000).toStdString();
  }
  std::string dropOn(XClient& target) { return target.waitForLine(QStringLiteral("drop ")).toStdString(); }
  QPoint center(const QString& name) const { return geom.value(name).center(); }
};

std::string dropOf(const QString& path) { return "drop 1 " + QUrl::fromLocalFile(path).toEncoded().toStdString(); }

}  // namespace

TEST(ListTableDrag, ADropIntoAnotherProgramCarriesTheSongFile) {
  Stage s;
  ASSERT_TRUE(s.start());
  s.drag(s.center(QStringLiteral("rowA0")), {s.djPlace.center()}, Finish::Drop);
  EXPECT_EQ(s.dropOn(*s.dj), dropOf(s.files[0]));
  EXPECT_EQ(s.ended(QStringLiteral("A")), "ended A op=1 inside=0 finder=0 other=1");
}

TEST(ListTableDrag, ADropOnTheFileManagerIsNoDropIntoOtherSoftware) {
  Stage s;
  ASSERT_TRUE(s.start());
  const QRect place(700, 450, 300, 200);
  auto files = s.openTarget(QStringLiteral("nautilus"), place);
  ASSERT_TRUE(files);
  s.drag(s.center(QStringLiteral("rowA1")), {place.center()}, Finish::Drop);
  // The file manager may copy or link the song, never move it.
  EXPECT_EQ(s.dropOn(*files), dropOf(s.files[1]));
  EXPECT_EQ(s.ended(QStringLiteral("A")), "ended A op=1 inside=0 finder=1 other=0");
}

TEST(ListTableDrag, AScaledProgramFindsTheFileManagerInScreenPixels) {
  Stage s;
  ASSERT_TRUE(s.start(2));
  // The file manager lies beside the main window; the drop point, taken
  // unscaled as the program sees it, would lie on the main window.
  const QRect place(1130, 450, 140, 300);
  auto files = s.openTarget(QStringLiteral("nautilus"), place);
  ASSERT_TRUE(files);
  const QRect main = s.geom.value(QStringLiteral("main"));
  ASSERT_FALSE(main.intersects(place));
  ASSERT_TRUE(main.contains(place.center() / 2));
  s.drag(s.center(QStringLiteral("rowA1")), {place.center()}, Finish::Drop);
  EXPECT_EQ(s.dropOn(*files), dropOf(s.files[1]));
  EXPECT_EQ(s.ended(QStringLiteral("A")), "ended A op=1 inside=0 finder=1 other=0");
}

TEST(ListTableDrag, ACancelledDragCountsForNothing) {
  Stage s;
  ASSERT_TRUE(s.start());
  s.drag(s.center(QStringLiteral("rowA0")), {s.djPlace.center()}, Finish::Escape);
  EXPECT_EQ(s.ended(QStringLiteral("A")), "ended A op=0 inside=0 finder=0 other=0");
  EXPECT_TRUE(s.dj->waitForLine(QStringLiteral("drop "), 500).isEmpty());
}

TEST(ListTableDrag, AReorderOpensAGapAndLandsBeforeTheRow) {
  Stage s;
  ASSERT_TRUE(s.start());
  // The last row up onto the first: it lands before the first row.
  s.drag(s.center(QStringLiteral("rowA2")), {s.center(QStringLiteral("rowA1")), s.center(QStringLiteral("rowA0"))},
         Finish::Hold);
  EXPECT_FALSE(s.app->waitForLine(QStringLiteral("gap A 0"), 3000).isEmpty());
  s.end(Finish::Drop);
  EXPECT_FALSE(s.app->waitForLine(QStringLiteral("drop A 0")).isEmpty());
  EXPECT_EQ(s.ended(QStringLiteral("A")), "ended A op=2 inside=1 finder=0 other=0")
      << "a reorder is the list's own move, and no drop into other software";
  EXPECT_FALSE(s.app->waitForLine(QStringLiteral("gap A -1")).isEmpty()) << "the gap closes";

  // The first row below the last: it lands at the end.
  const QRect list = s.geom.value(QStringLiteral("listA"));
  s.drag(s.center(QStringLiteral("rowA0")), {QPoint(list.center().x(), list.bottom() - 12)}, Finish::Hold);
  EXPECT_FALSE(s.app->waitForLine(QStringLiteral("gap A 3"), 3000).isEmpty());
  s.end(Finish::Drop);
  EXPECT_FALSE(s.app->waitForLine(QStringLiteral("drop A 3")).isEmpty());
  EXPECT_EQ(s.ended(QStringLiteral("A")), "ended A op=2 inside=1 finder=0 other=0");
}

TEST(ListTableDrag, DropsOnTheProgramsOwnWidgetsAreNoDropsIntoOtherSoftware) {
  Stage s;
  ASSERT_TRUE(s.start());
  // Another list of the program.
  s.drag(s.center(QStringLiteral("rowA0")), {s.center(QStringLiteral("rowB1"))}, Finish::Drop);
  EXPECT_FALSE(s.app->waitForLine(QStringLiteral("drop B 1")).isEmpty());
  EXPECT_EQ(s.ended(QStringLiteral("A")), "ended A op=1 inside=1 finder=0 other=0");

  // A multi-line text field takes the file address as text: the program took
  // the drop, so it did not go into other software.
  s.drag(s.center(QStringLiteral("rowA1")), {s.center(QStringLiteral("text"))}, Finish::Drop);
  EXPECT_EQ(s.ended(QStringLiteral("A")), "ended A op=1 inside=1 finder=0 other=0");

  // A one-line field refuses it.
  s.drag(s.center(QStringLiteral("rowA2")), {s.center(QStringLiteral("edit"))}, Finish::Drop);
  const std::string line = s.ended(QStringLiteral("A"));
  EXPECT_TRUE(line.ends_with("other=0")) << line;
  EXPECT_TRUE(s.dj->waitForLine(QStringLiteral("drop "), 300).isEmpty());

  // The next drag starts afresh: into the other program it counts again.
  s.drag(s.center(QStringLiteral("rowA0")), {s.djPlace.center()}, Finish::Drop);
  EXPECT_EQ(s.dropOn(*s.dj), dropOf(s.files[0]));
  EXPECT_EQ(s.ended(QStringLiteral("A")), "ended A op=1 inside=0 finder=0 other=1");
}

TEST(ListTableDrag, ADragOutOfTheDropDownFoldsItButNeverTheMainWindow) {
  Stage s;
  ASSERT_TRUE(s.start());
  // Out of the main window, held outside for longer than the fold time.
  s.drag(s.center(QStringLiteral("rowA0")), {s.djPlace.center()}, Finish::Hold);
  QThread::msleep(1800);
  s.end(Finish::Escape);
  EXPECT_EQ(s.ended(QStringLiteral("A")), "ended A op=0 inside=0 finder=0 other=0");
  EXPECT_TRUE(s.app->waitForLine(QStringLiteral("hidden main"), 300).isEmpty());

  // Out of the drop-down and held: it folds while the drag goes on, and the
  // drop still reaches the other program.
  s.drag(s.center(QStringLiteral("rowC0")), {s.djPlace.center()}, Finish::Hold);
  EXPECT_FALSE(s.app->waitForLine(QStringLiteral("hidden dropdown"), 4000).isEmpty());
  s.moveTo(s.djPlace.center() + QPoint(5, 5));
  QThread::msleep(200);
  s.end(Finish::Drop);
  EXPECT_EQ(s.dropOn(*s.dj), dropOf(s.files[0]));
  EXPECT_EQ(s.ended(QStringLiteral("C")), "ended C op=1 inside=0 finder=0 other=1");
}

TEST(ListTableDrag, EndingTheDragSoonerKeepsTheDropDown) {
  Stage s;
  ASSERT_TRUE(s.start());
  const QPoint from = s.center(QStringLiteral("rowC1"));
  s.moveTo(from);
  QThread::msleep(150);
  s.xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
  QThread::msleep(150);
  for (QPoint step : {QPoint(3, 4), QPoint(8, 10), QPoint(14, 18)}) {
    s.moveTo(from + step);
    QThread::msleep(60);
  }
  // Straight out onto the other program, and dropped there.
  QElapsedTimer outside;
  outside.start();
  s.moveTo((from + s.djPlace.center()) / 2);
  QThread::msleep(60);
  s.moveTo(s.djPlace.center());
  QThread::msleep(250);
  s.end(Finish::Drop);
  const qint64 heldOut = outside.elapsed();
  EXPECT_EQ(s.dropOn(*s.dj), dropOf(s.files[1]));
  EXPECT_EQ(s.ended(QStringLiteral("C")), "ended C op=1 inside=0 finder=0 other=1");
  if (heldOut >= 1100) GTEST_SKIP() << "the pointer was held out for " << heldOut << " ms";
  EXPECT_TRUE(s.app->waitForLine(QStringLiteral("hidden dropdown"), 1800).isEmpty());
}
