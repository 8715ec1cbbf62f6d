/*
 * Starts real desktop programs as child processes and talks to them through their command line
 * tools and D-Bus. Constructors wait, within a time limit, for a sign that their program is up,
 * and the destructors stop it. The objects build on one another: PrivateBus supplies the address
 * that Dunst and BusMonitor need, and PulseServer supplies the environment that lets SinkRecorder
 * find its sinks. Create the bus or sound server first and let it outlive its users; Dunst keeps a
 * reference to its bus. A program that does not come up is reported through running(), not by an
 * exception.
 */
#include "support/desktop_services.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <QUuid>
#include <cmath>
#include <cstring>

namespace apptest {

namespace {

// Reads one line from a starting program's standard output.
QString firstLine(QProcess& p, int ms) {
  QDeadlineTimer deadline(ms);
  QByteArray got;
  while (!got.contains('\n') && !deadline.hasExpired()) {
    // A program that has exited or could not be started ends the wait here instead of using up all
    // of ms.
    if (!p.waitForReadyRead(50) && p.state() == QProcess::NotRunning) break;
    got += p.readAllStandardOutput();
  }
  // Output can arrive in pieces or run past the line, so "ab\ncd" gives "ab". Without a newline
  // the result is a null string, which leaves the caller's address or display empty and its
  // running() false.
  const qsizetype nl = got.indexOf('\n');
  return nl < 0 ? QString() : QString::fromUtf8(got.left(nl)).trimmed();
}

void stop(QProcess& p) {
  if (p.state() == QProcess::NotRunning) return;
  // Asks for an orderly exit first and forces it after 3 seconds, so a stop can block for about 6
  // seconds at worst.
  p.terminate();
  if (!p.waitForFinished(3000)) {
    p.kill();
    p.waitForFinished(3000);
  }
}

bool waitUntil(const std::function<bool()>& cond, int ms) {
  // The condition is tested before the deadline, so it runs at least once. The deadline is looked
  // at only between tests, so a condition that blocks, such as one calling runTool(), can overrun
  // ms.
  QDeadlineTimer deadline(ms);
  while (!cond()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(10);
  }
  return true;
}

}  // namespace

QByteArray runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env, int timeoutMs) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  // waitForFinished() is also false when the program could not be started. After a timeout the
  // program is still running, and stop() ends it; for one that has already exited stop() does
  // nothing.
  if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    stop(p);
    return QByteArray();
  }
  QByteArray out = p.readAllStandardOutput();
  // Success without output must stay distinct from failure, so a null array becomes an empty one
  // that is not null.
  if (out.isNull()) out = QByteArray("");
  return out;
}

// ---- bus ----------------------------------------------------------------

PrivateBus::PrivateBus() {
  // With --nofork the daemon stays our direct child, so stop() reaches it. It prints its address
  // on standard output, where firstLine() picks it up.
  daemon_.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
  address_ = firstLine(daemon_, 5000);
  // Qt keeps connections by name for the whole process. A fresh tag for each bus keeps
  // connectToBus() from handing back a connection to an earlier one.
  const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
  name_ = QStringLiteral("test-bus-") + tag;
  otherName_ = QStringLiteral("test-bus-other-") + tag;
}

PrivateBus::~PrivateBus() {
  QDBusConnection::disconnectFromBus(name_);
  QDBusConnection::disconnectFromBus(otherName_);
  stop(daemon_);
}

QDBusConnection PrivateBus::connection() { return QDBusConnection::connectToBus(address_, name_); }

// Same address but another name, so Qt opens a second connection and the bus sees a separate
// client.
QDBusConnection PrivateBus::otherConnection() { return QDBusConnection::connectToBus(address_, otherName_); }

QProcessEnvironment PrivateBus::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
  return env;
}

// ---- X ------------------------------------------------------------------

XDisplay::XDisplay() {
  // With -displayfd the server picks a free display number itself and writes it to descriptor 1,
  // so several can run side by side. An answer of "99" becomes ":99".
  xvfb_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                       QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                       QStringLiteral("1024x768x24")});
  const QString n = firstLine(xvfb_, 10000);
  if (!n.isEmpty()) display_ = QLatin1Char(':') + n;
}

XDisplay::~XDisplay() { stop(xvfb_); }

// ---- dunst --------------------------------------------------------------

Dunst::Dunst(PrivateBus& bus, const QString& globalConfig) : bus_(bus) {
  if (!bus.running() || !x_.running()) return;
  const QString rc = dir_.filePath(QStringLiteral("dunstrc"));
  QFile f(rc);
  if (!f.open(QIODevice::WriteOnly)) return;
  // Long timeouts, so nothing leaves the screen before the test reads it.
  f.write("[global]\n    idle_threshold = 0\n    stack_duplicates = false\n    icon_position = off\n    sticky_history = yes\n    history_length = 100\n");
  // The extra lines must come before the next section header, or dunst would read them as part of
  // an urgency section.
  f.write(globalConfig.toUtf8() + "\n");
  f.write("[urgency_normal]\n    timeout = 0\n[urgency_low]\n    timeout = 0\n");
  f.close();
  QProcessEnvironment env = bus.environment();
  env.insert(QStringLiteral("DISPLAY"), x_.display());
  env.insert(QStringLiteral("HOME"), dir_.path());
  dunst_.setProcessEnvironment(env);
  dunst_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  dunst_.start(QStringLiteral("dunst"), {QStringLiteral("-conf"), rc});
  QDBusConnection c = bus.connection();
  // A started process is not yet a notification server. It can be reached once it owns this name
  // on the bus, so that is what running_ stands for.
  running_ = waitUntil(
      [&] { return c.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value(); },
      10000);
}

// The destructor body runs before the members are destroyed, so dunst ends while its X display is
// still up.
Dunst::~Dunst() { stop(dunst_); }

QJsonArray Dunst::received() {
  const QProcessEnvironment env = bus_.environment();
  // The history holds notifications that have left the screen, so those still showing are closed
  // first.
  runTool(QStringLiteral("dunstctl"), {QStringLiteral("close-all")}, env);
  // Closing is handled on dunst's own loop; its history follows shortly.
  QJsonArray out;
  QDeadlineTimer deadline(2000);
  do {
    const QJsonDocument doc =
        QJsonDocument::fromJson(runTool(QStringLiteral("dunstctl"), {QStringLiteral("history")}, env));
    // The answer nests the list one level down, as the first element of "data". If the tool fails,
    // each step yields an empty value and the list is empty.
    const QJsonArray list = doc.object().value(QLatin1String("data")).toArray().at(0).toArray();
    // Each pass reads the whole history again, so the list starts afresh; otherwise a retry would
    // add the same notifications twice.
    out = QJsonArray();
    for (const QJsonValue& v : list) {
      QJsonObject flat;
      const QJsonObject o = v.toObject();
      // Each field comes wrapped with its type: "summary": {"type": "s", "data": "Hi"} becomes
      // "summary": "Hi".
      for (auto it = o.begin(); it != o.end(); ++it) flat.insert(it.key(), it.value().toObject().value(QLatin1String("data")));
      out.prepend(flat);  // history lists the newest first
    }
    if (displayed() == 0) break;
    QThread::msleep(50);
  } while (!deadline.hasExpired());
  return out;
}

int Dunst::displayed() {
  const QByteArray out =
      runTool(QStringLiteral("dunstctl"), {QStringLiteral("count"), QStringLiteral("displayed")}, bus_.environment());
  return out.trimmed().toInt();
}

void Dunst::clickTop() {
  runTool(QStringLiteral("dunstctl"), {QStringLiteral("action"), QStringLiteral("0")}, bus_.environment());
}

// ---- monitor ------------------------------------------------------------

BusMonitor::BusMonitor(PrivateBus& bus, const QString& rule) {
  if (!bus.running()) return;
  monitor_.start(QStringLiteral("dbus-monitor"), {QStringLiteral("--address"), bus.address(), rule});
  // dbus-monitor says nothing until it is listening: its NameAcquired/NameLost
  // pair of becoming a monitor is its first output.
  running_ = waitUntil(
      [&] {
        // Output read while waiting is kept in out_, so text() and count() also see these first
        // messages, NameLost among them.
        out_ += monitor_.readAllStandardOutput();
        return out_.contains("NameLost");
      },
      5000);
}

BusMonitor::~BusMonitor() { stop(monitor_); }

QString BusMonitor::text() {
  // Takes what Qt has already buffered and does not wait. The pipe is read while the event loop
  // runs, so let it run before expecting new messages.
  out_ += monitor_.readAllStandardOutput();
  return QString::fromUtf8(out_);
}

// Counts over everything recorded since the monitor started, not since the last call.
int BusMonitor::count(const QString& needle) { return int(text().count(needle)); }

// ---- sound --------------------------------------------------------------

PulseServer::PulseServer(const QStringList& sinks) {
  if (!dir_.isValid()) return;
  QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Here -n skips the default startup script, so just the modules listed below are loaded, and an
  // idle time of -1 keeps the server alive while no client is connected.
  QStringList args{QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                   QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                   QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                       dir_.filePath(QStringLiteral("native"))};
  for (const QString& s : sinks) {
    // The name is placed unquoted among arguments separated by spaces, so it must be a single
    // word. It serves as both sink name and description.
    args << QStringLiteral("--load=module-null-sink format=float32le rate=48000 channels=2 sink_name=") + s +
                QStringLiteral(" sink_properties=device.description=") + s;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.path());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
  env.insert(QStringLiteral("HOME"), dir_.path());
  // Without these two variables the server does not pick up the desktop session the tests were
  // started from.
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  env.remove(QStringLiteral("DISPLAY"));
  daemon_.setProcessEnvironment(env);
  daemon_.setProcessChannelMode(QProcess::MergedChannels);
  // Writing to a file means the server never depends on this process reading a pipe. The log goes
  // away with the temporary folder.
  daemon_.setStandardOutputFile(dir_.filePath(QStringLiteral("log")));
  daemon_.start(QStringLiteral("pulseaudio"), args);
  // Ready means that pactl can connect and lists every requested sink. Until then a failed pactl
  // gives no output, no name matches and the wait goes on.
  running_ = waitUntil(
      [&] {
        const QByteArray out =
            runTool(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")},
                    environment(), 3000);
        for (const QString& s : sinks) {
          if (!out.contains(s.toUtf8())) return false;
        }
        return true;
      },
      10000);
}

PulseServer::~PulseServer() { stop(daemon_); }

QString PulseServer::server() const { return QStringLiteral("unix:") + dir_.filePath(QStringLiteral("native")); }

void PulseServer::pointProcess() const {
  // These variables stay set after this object is gone, so a later server needs its own call.
  qputenv("PULSE_SERVER", server().toUtf8());
  qputenv("PULSE_RUNTIME_PATH", dir_.path().toUtf8());
}

QProcessEnvironment PulseServer::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PULSE_SERVER"), server());
  env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.path());
  env.insert(QStringLiteral("HOME"), dir_.path());
  return env;
}

SinkRecorder::SinkRecorder(const PulseServer& pulse, const QString& sink) {
  parec_.setProcessEnvironment(pulse.environment());
  // PulseAudio offers what a sink plays as a source named after it, so sink "a" is recorded from
  // "a.monitor". Rate, format and channels equal those of the null sinks.
  parec_.start(QStringLiteral("parec"),
               {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"), QStringLiteral("--format=float32le"),
                QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"), QStringLiteral("--raw"),
                QStringLiteral("--latency-msec=20")});
  // This says that parec was started; the first samples arrive some time later.
  running_ = parec_.waitForStarted(5000);
}

SinkRecorder::~SinkRecorder() { stop(parec_); }

QByteArray SinkRecorder::data() {
  out_ += parec_.readAllStandardOutput();
  return out_;
}

float SinkRecorder::peak() {
  const QByteArray d = data();
  float best = 0;
  // Rounds down to whole samples, since a read can end inside one: 10 bytes hold 2 floats, and the
  // rest counts once its remaining bytes arrive.
  const qsizetype n = d.size() / qsizetype(sizeof(float));
  for (qsizetype i = 0; i < n; ++i) {
    float v;
    // Copying avoids reading a float through a char pointer. Samples of 0.1 and -0.5 give a peak
    // of 0.5.
    std::memcpy(&v, d.constData() + i * sizeof(float), sizeof v);
    best = std::max(best, std::fabs(v));
  }
  return best;
}

}  // namespace apptest
