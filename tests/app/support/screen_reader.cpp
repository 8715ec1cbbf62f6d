/*
 * Runs Python helper scripts against the accessibility bus and turns their JSON lines into Qt
 * values. ScreenReader starts a new process for each read, and its waitFor() repeats whole reads
 * until something matches. ScreenReaderWatch keeps one process running and gathers its output
 * whenever seen() or watching() is called.
 */
#include "support/screen_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "support/app_testkit.h"

namespace apptest {

QList<Accessible> ScreenReader::read(qint64 pid) const {
  QProcess p;
  p.setProcessEnvironment(env_);
  p.start(QStringLiteral("/usr/bin/python3"),
          {QStringLiteral(OVC_TESTS_SOURCE_DIR "/app/support/atspi_tree.py"), QString::number(pid)});
  if (!p.waitForStarted(5000)) return {};
  // Its own event loop runs meanwhile, so a reader in this process does not
  // stall a program that it drives.
  if (!apptest::waitFor([&] { return p.state() == QProcess::NotRunning; }, 30000)) {
    p.kill();
    p.waitForFinished(2000);
    return {};
  }
  QList<Accessible> out;
  if (p.exitCode() != 0) return out;
  // Each line is one object. The empty piece after the last line break, and any line that is not a
  // JSON object, is skipped.
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    if (o.isEmpty()) continue;
    Accessible a;
    a.depth = o.value(QLatin1String("depth")).toInt();
    a.role = o.value(QLatin1String("role")).toString();
    a.name = o.value(QLatin1String("name")).toString();
    a.description = o.value(QLatin1String("description")).toString();
    a.text = o.value(QLatin1String("text")).toString();
    // Without "x" the place stays a null rectangle, which tells an object with no position from
    // one at 0,0.
    if (o.contains(QLatin1String("x")))
      a.place = QRect(o.value(QLatin1String("x")).toInt(), o.value(QLatin1String("y")).toInt(),
                      o.value(QLatin1String("w")).toInt(), o.value(QLatin1String("h")).toInt());
    out.append(a);
  }
  return out;
}

std::optional<Accessible> ScreenReader::waitFor(qint64 pid, const std::function<bool(const Accessible&)>& match,
                                                int ms) const {
  std::optional<Accessible> found;
  apptest::waitFor(
      [&] {
        // A single read can take up to 30 seconds and is not cut short, so the whole wait can
        // outlast ms.
        for (const Accessible& a : read(pid))
          if (match(a)) {
            found = a;
            return true;
          }
        // Pauses between reads with the event loop running, instead of starting one process
        // straight after another.
        apptest::spin(150);
        return false;
      },
      ms);
  return found;
}

std::optional<Accessible> ScreenReader::waitFor(qint64 pid, const QString& role, const QString& prefix,
                                                int ms) const {
  return waitFor(
      pid, [&](const Accessible& a) { return a.role == role && a.shown().startsWith(prefix); }, ms);
}

ScreenReaderWatch::ScreenReaderWatch(const QProcessEnvironment& env, qint64 pid, const QString& anchor, int levels,
                                     const QString& picturePrefix, const QString& picture)
    : p_(new QProcess) {
  p_->setProcessEnvironment(env);
  p_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList args = {QStringLiteral(OVC_TESTS_SOURCE_DIR "/app/support/atspi_watch.py"), QString::number(pid), anchor,
                      QString::number(levels)};
  // The prefix and the path are passed together or not at all; without a picture the prefix is
  // ignored.
  if (!picture.isEmpty()) args << picturePrefix << picture;
  p_->start(QStringLiteral("/usr/bin/python3"), args);
}

ScreenReaderWatch::~ScreenReaderWatch() {
  p_->kill();
  p_->waitForFinished(2000);
  delete p_;
}

bool ScreenReaderWatch::watching(int ms) {
  apptest::waitFor(
      [&] {
        // Called for its side effect: it reads the pending output and sets ready_ when the "ready"
        // line has come. A script that ended early stops the wait.
        seen();
        return ready_ || p_->state() == QProcess::NotRunning;
      },
      ms);
  return ready_;
}

QList<QStringList> ScreenReaderWatch::seen() {
  partial_ += p_->readAllStandardOutput();
  int nl;
  // Output arrives in arbitrary pieces, so only text up to a line break is parsed and the rest
  // waits in partial_. After "ready\n[\"A" the list text stays there until its end arrives.
  while ((nl = partial_.indexOf('\n')) >= 0) {
    const QByteArray line = partial_.left(nl).trimmed();
    partial_.remove(0, nl + 1);
    if (line == "ready") {
      ready_ = true;
      continue;
    }
    QStringList texts;
    for (const QJsonValue& v : QJsonDocument::fromJson(line).array()) texts << v.toString();
    seen_.append(texts);
  }
  // Returns the sets gathered since the start, not just the new ones.
  return seen_;
}

}  // namespace apptest
