// The stand-in web service (tests/standin/standin.py) for the application's
// end-to-end tests: started with the test CA's server certificate on free
// loopback ports, commanded over its plain-HTTP control port, and pointed at
// by a real core through the environment that a test build's ovc_start reads
// (OVC_TEST_CA_FILE, OVC_TEST_CONNECT_TO, OVC_TEST_SECOND_MS).
//
//   apptest::StandinProcess standin;
//   ASSERT_TRUE(standin.running());
//   standin.addAccount("dj", "pw", "mydj");
//   standin.addRequest("dj", {{"guest_id", "g1"}, {"name", "Ann"}, {"terms", "Song"}});
//   standin.pointCore();   // this process's next ovc_start talks to it
//   CoreModel model(ovcCoreApi(), {"ovalis", "--data", dir});
//
// The fixtures (the test CA) are made by ctest's make_fixtures test, which
// every app test requires.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace apptest {

using Fields = QList<QPair<QString, QString>>;

// One request as the stand-in received it on its HTTPS side.
struct StandinRecord {
  QString method;
  QString host;  // the Host header, lower-cased
  QString path;  // with the query
  Fields headers;
  Fields fields;  // decoded form fields in their order (form posts only)
  QByteArray body;
  QString field(const QString& name) const;
};

// What the stand-in holds for one account.
struct StandinAccount {
  bool found = false;
  bool flag = false;  // requests are waiting
  int status = 0;     // the request status last set
  int resets = 0;
  QString token;
  QStringList openRequests;                // ids, in order
  QList<QPair<QString, QString>> replies;  // (guest id, text)
  QStringList singerTexts;                 // every singer list received
};

class StandinProcess {
 public:
  StandinProcess();
  ~StandinProcess();
  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;

  bool running() const { return port_ > 0 && control_ > 0; }
  int port() const { return port_; }
  int controlPort() const { return control_; }

  // One control command; the answer text, or a null QString when it failed.
  QString command(const QString& name, const Fields& fields = {});
  void reset() { command(QStringLiteral("reset")); }
  void clearFaults() { command(QStringLiteral("clear_faults")); }
  void clearRecords() { command(QStringLiteral("clear_records")); }
  void addAccount(const QString& user, const QString& password, const QString& name);
  // A guest's request for user (fields as standin.py's add_request: guest_id,
  // guest_ip, search_type, terms, file, selfie, name, key, message); its id.
  qint64 addRequest(const QString& user, const Fields& fields);
  // The next `times` matching calls (0: every one) get this answer instead.
  void fault(const QString& match, const Fields& fields, int times = 1);

  QList<StandinRecord> records();
  StandinAccount account(const QString& user);

  // The environment that points a core at this stand-in: trust the test CA
  // only, reach every host name through its port; secondMs > 0 also shortens
  // the poll loop's second. A key-store name of this stand-in's own keeps
  // parallel tests from sharing the session key.
  QProcessEnvironment environment(int secondMs = 0) const;
  // The same, put into this process's environment for the next ovc_start.
  // Values stay with the core once read: a later start without them keeps
  // pointing here.
  void pointCore(int secondMs = 0) const;

  // Service page address of an account name, e.g. "https://mydj.tunedeck.test".
  static QString baseOf(const QString& name);
  static QString fixture(const QString& group, const QString& file);

 private:
  QByteArray control(const QByteArray& method, const QString& path, const QByteArray& body, bool* ok);
  QProcess proc_;
  int port_ = 0;
  int control_ = 0;
  QString keyService_;
};

}  // namespace apptest
