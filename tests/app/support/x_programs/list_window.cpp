// The program's side of the drag tests, on a private X server: a main window
// with two rotation lists (A, with the song files given on the command line,
// and B) and a text field, and a frameless drop-down window with a third
// list (C). Every list takes drops of rotation entries and file addresses.
//   list_window FILE...
// Prints "geom NAME X Y W H" (global) for each list, row and window once
// shown, then "ready"; "drop LIST ROW" per accepted drop, "gap LIST ROW" when
// a list's gap moves, "hidden NAME" when a window is folded away and
// "ended LIST op=N inside=0|1 finder=0|1 other=0|1 target=0|1" per drag.
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTextEdit>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>

#include "support/fake_core.h"
#include "model/core_model.h"
#include "model/drag_out.h"
#include "views/list_table.h"

namespace {

void say(const QByteArray& line) {
  std::printf("%s\n", line.constData());
  std::fflush(stdout);
}

QByteArray geom(const QByteArray& name, const QWidget* w, QRect r) {
  const QPoint g = w->mapToGlobal(r.topLeft());
  return "geom " + name + ' ' + QByteArray::number(g.x()) + ' ' + QByteArray::number(g.y()) + ' ' +
         QByteArray::number(r.width()) + ' ' + QByteArray::number(r.height());
}

RowView<QueueItem> rowView() {
  RowView<QueueItem> v;
  v.height = [](const QueueItem&, const QStyleOptionViewItem& o) { return o.fontMetrics.height() * 2 + 4; };
  v.paint = [](QPainter* p, const QStyleOptionViewItem& o, const QueueItem& q) {
    p->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    p->drawText(o.rect, Qt::AlignLeft | Qt::AlignTop, q.singer);
    p->setPen(o.palette.color(QPalette::PlaceholderText));
    p->drawText(o.rect, Qt::AlignLeft | Qt::AlignBottom, q.song());
  };
  return v;
}

struct List {
  List(QByteArray n, ListTable* t) : name(std::move(n)), table(t) {}
  QByteArray name;
  ListTable* table = nullptr;
  QList<QueueItem> items;
  std::optional<qint64> selected;
  CoreModel* model = nullptr;

  void apply() {
    ListTableConfig<QueueItem> c;
    c.items = items;
    c.selection = selected;
    c.setSelection = [this](const std::optional<qint64>& id) { selected = id; };
    c.row = rowView();
    c.dragItem = [](const QueueItem& q) { return DragOut::item(DragPayload::queueItem(q)); };
    c.dragEnded = [this](const QueueItem&, Qt::DropAction op, QPoint at) {
      const bool inside = DragOut::shared().droppedInside;
      const bool finder = DragOut::shared().droppedOnFinder(at);
      const bool other = DragOut::shared().droppedIntoOtherSoftware(op, at);
      say("ended " + name + " op=" + QByteArray::number(int(op)) + " inside=" + QByteArray::number(inside) +
          " finder=" + QByteArray::number(finder) + " other=" + QByteArray::number(other));
    };
    c.dropTypes = {ovcQueueItemType(), fileUrlType()};
    c.drop = [this](int row, const QMimeData*) {
      say("drop " + name + ' ' + QByteArray::number(row));
      return true;
    };
    c.environment = model;
    table->apply(std::move(c));
  }
};

QueueItem entry(qint64 id, const QString& singer, const QString& file) {
  QueueItem q;
  q.id = id;
  q.singer = singer;
  q.title = QStringLiteral("Song %1").arg(id);
  q.artist = QStringLiteral("Artist");
  q.file = file;
  return q;
}

class Watched : public QObject {
 public:
  Watched(QWidget* w, QByteArray name) : QObject(w), name_(std::move(name)) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide) say("hidden " + name_);
    return false;
  }

 private:
  QByteArray name_;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("RESOURCE_NAME", "ovalis");
  QApplication app(argc, argv);
  QStringList files = app.arguments().mid(1);
  while (files.size() < 3) files.append(QString());

  QTemporaryDir dir;
  FakeCore fake;
  CoreModel model(FakeCore::api(), {QStringLiteral("ovalis"), QStringLiteral("--data"), dir.path()}, dir.path());

  QWidget main;
  main.setWindowTitle(QStringLiteral("Ovalis"));
  auto* layout = new QVBoxLayout(&main);
  auto* lists = new QHBoxLayout;
  List a{"A", new ListTable}, b{"B", new ListTable}, c{"C", new ListTable};
  a.items = {entry(1, QStringLiteral("Ann"), files[0]), entry(2, QStringLiteral("Bob"), files[1]),
             entry(3, QStringLiteral("Cat"), files[2])};
  b.items = {entry(10, QStringLiteral("Dan"), QString()), entry(11, QStringLiteral("Eve"), QString())};
  c.items = {entry(20, QStringLiteral("Fay"), files[0]), entry(21, QStringLiteral("Gus"), files[1])};
  lists->addWidget(a.table);
  lists->addWidget(b.table);
  layout->addLayout(lists);
  auto* edit = new QLineEdit;
  layout->addWidget(edit);
  auto* text = new QTextEdit;
  text->setFixedHeight(48);
  layout->addWidget(text);
  main.setGeometry(40, 40, 520, 340);
  model.setMainWindow(&main);

  QWidget dropdown(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  (new QVBoxLayout(&dropdown))->addWidget(c.table);
  dropdown.setGeometry(620, 40, 260, 200);

  for (List* l : {&a, &b, &c}) {
    l->model = &model;
    l->apply();
  }
  new Watched(&main, "main");
  new Watched(&dropdown, "dropdown");
  main.show();
  dropdown.show();

  // Report each list's gap as it moves.
  QTimer gaps;
  QMap<QByteArray, int> lastGap;
  QObject::connect(&gaps, &QTimer::timeout, [&] {
    for (List* l : {&a, &b, &c}) {
      const int g = l->table->gapRow();
      if (lastGap.value(l->name, -1) != g) say("gap " + l->name + ' ' + QByteArray::number(g));
      lastGap[l->name] = g;
    }
  });
  gaps.start(20);

  QTimer ready;
  QObject::connect(&ready, &QTimer::timeout, [&] {
    for (QWidget* w : {&main, &dropdown})
      if (!w->windowHandle() || !w->windowHandle()->isExposed()) return;
    ready.stop();
    for (List* l : {&a, &b, &c}) {
      say(geom("list" + l->name, l->table->viewport(), l->table->viewport()->rect()));
      for (int r = 0; r < l->table->rowCount(); ++r)
        say(geom("row" + l->name + QByteArray::number(r), l->table->viewport(), l->table->rowRect(r)));
    }
    say(geom("edit", edit, edit->rect()));
    say(geom("text", text, text->rect()));
    say(geom("main", &main, main.rect()));
    say(geom("dropdown", &dropdown, dropdown.rect()));
    say("ready");
  });
  // Give the window manager a moment to place the windows first.
  QTimer::singleShot(300, [&] { ready.start(50); });
  return app.exec();
}
