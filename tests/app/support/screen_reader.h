// What a screen reader finds in another program's windows, read over the
// accessibility bus of a private session bus (tests/app/support/
// atspi_tree.py): the shown objects with their roles, names, texts and
// places on the screen. The program must run with its accessibility on
// (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, as when a screen reader is running).
#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

namespace apptest {

struct Accessible {
  int depth = 0;
  QString role;  // "push button", "label", "text", "page tab", ...
  QString name;
  QString description;  // a control's tooltip, when it has one
  QString text;  // objects with a text: their whole text
  QRect place;   // on the screen; empty when it has none
  // The name, or the text when it has no name.
  QString shown() const { return name.isEmpty() ? text : name; }
};

class ScreenReader {
 public:
  // `env` holds the session bus the program is on.
  explicit ScreenReader(QProcessEnvironment env) : env_(std::move(env)) {}

  // The shown objects of the program with this process id, in tree order;
  // empty when it cannot be read.
  QList<Accessible> read(qint64 pid) const;
  // The first shown object that `match` takes, waiting up to ms for one.
  std::optional<Accessible> waitFor(qint64 pid, const std::function<bool(const Accessible&)>& match,
                                    int ms = 10000) const;
  // The first shown object of this role whose name or text starts with
  // `prefix`.
  std::optional<Accessible> waitFor(qint64 pid, const QString& role, const QString& prefix, int ms = 10000) const;

 private:
  QProcessEnvironment env_;
};

// One part of a program's window read again and again while it runs, as fast
// as a screen reader can (tests/app/support/atspi_watch.py): the object
// `levels` above the first shown one whose name starts with `anchor`, and
// the texts of every label below it, each time they change. With a picture
// path, the whole screen is pictured the first time a label's text starts
// with `picturePrefix`.
class ScreenReaderWatch {
 public:
  ScreenReaderWatch(const QProcessEnvironment& env, qint64 pid, const QString& anchor, int levels,
                    const QString& picturePrefix = QString(), const QString& picture = QString());
  ~ScreenReaderWatch();
  ScreenReaderWatch(const ScreenReaderWatch&) = delete;
  ScreenReaderWatch& operator=(const ScreenReaderWatch&) = delete;

  // Whether it watches, waiting up to ms for it to begin.
  bool watching(int ms = 20000);
  // Each set of label texts read so far, in order.
  QList<QStringList> seen();

 private:
  QProcess* p_;
  QByteArray partial_;
  QList<QStringList> seen_;
  bool ready_ = false;
};

}  // namespace apptest
