#include "support/standin_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUrl>

// The service names the core was built with (from the program's build settings).
#ifndef OVC_PRODUCTION_HOST
#define OVC_PRODUCTION_HOST "tunedeck.test"
#endif
#ifndef OVC_TEST_HOST
#define OVC_TEST_HOST "dev.tunedeck.test"
#endif

namespace apptest {

namespace {

QByteArray unhex(const QString& h) { return QByteArray::fromHex(h.toLatin1()); }
QString unhexText(const QString& h) { return QString::fromUtf8(unhex(h)); }

// Splits at the first space only, so the rest may contain more of them. Without a space the rest
// is null.
QPair<QString, QString> split1(const QString& line) {
  const qsizetype sp = line.indexOf(QLatin1Char(' '));
  if (sp < 0) return {line, QString()};
  return {line.left(sp), line.mid(sp + 1)};
}

QByteArray formBody(const Fields& fields) {
  QByteArray body;
  for (const auto& [k, v] : fields) {
    if (!body.isEmpty()) body += '&';
    // Encoding both sides leaves "&" and "=" as separators only: the name "a b" with the value
    // "1&2" becomes "a%20b=1%262".
    body += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
  }
  return body;
}

// One HTTP/1.1 exchange on 127.0.0.1:port with the connection closed after it.
QByteArray exchange(int port, const QByteArray& request, bool* ok) {
  *ok = false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  QByteArray answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    qsizetype sent = 0;
    while (sent < request.size()) {
      // MSG_NOSIGNAL turns a connection closed by the other side into an error result; otherwise
      // SIGPIPE could end the test program. send() may take only part of the data, hence the loop.
      const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
    QDeadlineTimer deadline(20000);
    // Reads only after the whole request has gone out.
    while (sent == request.size() && !deadline.hasExpired()) {
      pollfd p{fd, POLLIN, 0};
      // Waits 200 ms at a time so that the 20-second deadline is checked even when nothing
      // arrives.
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[16384];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) break;
      // The answer counts as complete only when the other side closes the connection. On a timeout
      // or read error, *ok stays false although part of an answer may be returned.
      if (n == 0) {
        *ok = true;
        break;
      }
      answer.append(buf, n);
    }
  }
  ::close(fd);
  return answer;
}

}  // namespace

QString StandinRecord::field(const QString& name) const {
  // The first field of that name wins when there are several; a missing one gives a null string.
  for (const auto& [k, v] : fields)
    if (k == name) return v;
  return QString();
}

StandinProcess::StandinProcess() {
  static QAtomicInt serial;
  // Process id plus a counter gives each instance its own key service name, so tests running side
  // by side do not share stored entries.
  keyService_ = QStringLiteral("ovalis-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(serial.fetchAndAddRelaxed(1));
  const QStringList args = {QStringLiteral(OVC_TESTS_SOURCE_DIR "/standin/standin.py"),
                            QStringLiteral("--cert"), fixture(QStringLiteral("tls"), QStringLiteral("server.pem")),
                            QStringLiteral("--key"), fixture(QStringLiteral("tls"), QStringLiteral("server.key")),
                            QStringLiteral("--login-host"), QStringLiteral(OVC_PRODUCTION_HOST),
                            QStringLiteral("--login-host"), QStringLiteral(OVC_TEST_HOST),
                            QStringLiteral("--page-domain"), QStringLiteral(OVC_PRODUCTION_HOST)};
  proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  proc_.start(QStringLiteral("/usr/bin/python3"), args);
  // After a failed start the ports keep their initial values, and control() refuses to send while
  // nothing is running.
  if (!proc_.waitForStarted(10000)) return;
  // "READY <https port> <control port>"
  QDeadlineTimer deadline(15000);
  // Waits for a whole line, but stops early if the script ends, for example because it could not
  // start up.
  while (!proc_.canReadLine() && !deadline.hasExpired() && proc_.state() == QProcess::Running) {
    proc_.waitForReadyRead(200);
  }
  const QStringList words = QString::fromLatin1(proc_.readLine()).trimmed().split(QLatin1Char(' '));
  // "READY 40001 40002" sets port_ to 40001 and control_ to 40002; any other line leaves both as
  // they were.
  if (words.size() == 3 && words[0] == QLatin1String("READY")) {
    port_ = words[1].toInt();
    control_ = words[2].toInt();
  }
}

StandinProcess::~StandinProcess() {
  if (proc_.state() == QProcess::NotRunning) return;
  proc_.closeWriteChannel();  // the stand-in ends when its input closes
  // A script that does not end within 3 seconds of its input closing is killed.
  if (!proc_.waitForFinished(3000)) {
    proc_.kill();
    proc_.waitForFinished(3000);
  }
}

QString StandinProcess::fixture(const QString& group, const QString& file) {
  return QStringLiteral(OVC_FIXTURES_DIR) + QLatin1Char('/') + group + QLatin1Char('/') + file;
}

QString StandinProcess::baseOf(const QString& name) {
  return QStringLiteral("https://") + name + QStringLiteral("." OVC_PRODUCTION_HOST);
}

QByteArray StandinProcess::control(const QByteArray& method, const QString& path, const QByteArray& body,
                                   bool* ok) {
  *ok = false;
  if (!running()) return {};
  // "Connection: close" is needed because exchange() recognises the end of an answer by the
  // connection closing.
  QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (method == "POST") {
    request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n";
  }
  request += "\r\n" + body;
  bool done = false;
  const QByteArray answer = exchange(control_, request, &done);
  const qsizetype headEnd = answer.indexOf("\r\n\r\n");
  // An answer that was cut off or has no blank line after its headers counts as a failure.
  if (!done || headEnd < 0) return {};
  const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
  // "HTTP/1.1 200 OK" splits into words with the status second; any status but 200 is a failure.
  // *ok is set only after this, so a caller can tell an empty body from a failed call.
  if (statusLine.size() < 2 || statusLine[1] != "200") return {};
  *ok = true;
  return answer.mid(headEnd + 4);
}

QString StandinProcess::command(const QString& name, const Fields& fields) {
  bool ok = false;
  const QByteArray body = control("POST", QLatin1Char('/') + name, formBody(fields), &ok);
  if (!ok) return QString();
  QString text = QString::fromUtf8(body);
  // A null result means failure, so a successful command with an empty answer is given a non-null
  // empty string.
  return text.isNull() ? QStringLiteral("") : text;
}

void StandinProcess::addAccount(const QString& user, const QString& password, const QString& name) {
  command(QStringLiteral("add_account"),
          {{QStringLiteral("user"), user}, {QStringLiteral("password"), password}, {QStringLiteral("name"), name}});
}

qint64 StandinProcess::addRequest(const QString& user, const Fields& fields) {
  Fields f = fields;
  f.append({QStringLiteral("user"), user});
  // The answer is read as a number; a failed command or an answer that is not a number gives 0.
  return command(QStringLiteral("add_request"), f).trimmed().toLongLong();
}

void StandinProcess::fault(const QString& match, const Fields& fields, int times) {
  Fields f = fields;
  f.append({QStringLiteral("match"), match});
  f.append({QStringLiteral("times"), QString::number(times)});
  command(QStringLiteral("fault"), f);
}

QList<StandinRecord> StandinProcess::records() {
  bool ok = false;
  // A failed call leaves the text empty, so the list is empty just as when nothing was recorded.
  const QString text = QString::fromUtf8(control("GET", QStringLiteral("/records"), {}, &ok));
  QList<StandinRecord> out;
  StandinRecord cur;
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const auto [key, rest] = split1(line);
    // A record runs from "request" to "end". Starting afresh here keeps headers and fields of the
    // previous one out, and a record without its "end" is not returned.
    if (key == QLatin1String("request")) {
      cur = StandinRecord{};
    } else if (key == QLatin1String("method")) {
      cur.method = rest;
    } else if (key == QLatin1String("host")) {
      cur.host = rest;
    } else if (key == QLatin1String("path")) {
      cur.path = unhexText(rest);
    } else if (key == QLatin1String("header") || key == QLatin1String("field")) {
      // Hex keeps spaces and line breaks in names and values from upsetting the line format:
      // "field 61 6263" is the name "a" with the value "bc".
      const auto [k, v] = split1(rest);
      (key == QLatin1String("header") ? cur.headers : cur.fields).append({unhexText(k), unhexText(v)});
    } else if (key == QLatin1String("body")) {
      cur.body = unhex(rest);
    } else if (key == QLatin1String("end")) {
      out.append(cur);
    }
  }
  return out;
}

StandinAccount StandinProcess::account(const QString& user) {
  bool ok = false;
  const QString text = QString::fromUtf8(
      control("GET", QStringLiteral("/state?user=") + QString::fromLatin1(QUrl::toPercentEncoding(user)), {}, &ok));
  StandinAccount a;
  a.found = ok;
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const auto [key, rest] = split1(line);
    // Single values keep the last line seen, while requests, replies and singer texts gather in
    // the order they come.
    if (key == QLatin1String("flag")) a.flag = rest == QLatin1String("1");
    else if (key == QLatin1String("status")) a.status = rest.toInt();
    else if (key == QLatin1String("resets")) a.resets = rest.toInt();
    else if (key == QLatin1String("token")) a.token = rest;
    else if (key == QLatin1String("request")) a.openRequests.append(rest);
    else if (key == QLatin1String("reply")) {
      const auto [u, m] = split1(rest);
      a.replies.append({unhexText(u), unhexText(m)});
    } else if (key == QLatin1String("singers")) a.singerTexts.append(unhexText(rest));
  }
  return a;
}

QProcessEnvironment StandinProcess::environment(int secondMs) const {
  // Starts empty instead of from the system's environment, so a caller that launches a program
  // with it has to add what else that program needs.
  QProcessEnvironment env;
  env.insert(QStringLiteral("OVC_TEST_CA_FILE"), fixture(QStringLiteral("tls"), QStringLiteral("test-ca.pem")));
  env.insert(QStringLiteral("OVC_TEST_CONNECT_TO"), QStringLiteral("::127.0.0.1:%1").arg(port_));
  // At 0 or below the variable is left out altogether.
  if (secondMs > 0) env.insert(QStringLiteral("OVC_TEST_SECOND_MS"), QString::number(secondMs));
  env.insert(QStringLiteral("OVC_KEYCHAIN_SERVICE"), keyService_);
  return env;
}

void StandinProcess::pointCore(int secondMs) const {
  const QProcessEnvironment env = environment(secondMs);
  // Changes this process's own environment. The variables stay set after this object is gone,
  // until another call replaces them.
  for (const QString& key : env.keys()) qputenv(key.toLatin1().constData(), env.value(key).toUtf8());
}

}  // namespace apptest
