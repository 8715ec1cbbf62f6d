/*
 * Checks the launcher badge count by listening on a private D-Bus session while a fake core raises
 * request lists of different lengths. The lists go through the model to the launcher entry, which
 * sends Update signals. The monitor's printed text is then parsed back into short "count visible"
 * strings and compared with the expected sequence. The monitor has to run before the model starts,
 * or the first signal would be missed.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "model/core_model.h"
#include "platform/launcher_entry.h"
#include "support/app_testkit.h"
#include "support/desktop_services.h"
#include "support/fake_core.h"
#include "support/model_fakes.h"

namespace {

// The counts of every Update signal that dbus-monitor printed, with their
// visibility flags: "3 true".
QStringList updates(apptest::BusMonitor& monitor) {
  QStringList out;
  const QStringList signals_ = monitor.text().split(QStringLiteral("signal time="));
  for (const QString& s : signals_) {
    if (!s.contains(QStringLiteral("member=Update"))) continue;
    EXPECT_TRUE(s.contains(QStringLiteral("interface=com.canonical.Unity.LauncherEntry"))) << s.toStdString();
    EXPECT_TRUE(s.contains(QStringLiteral("string \"application://ovalis.desktop\""))) << s.toStdString();
    static const QRegularExpression count(QStringLiteral("string \"count\"\\s+variant\\s+int64 (\\d+)"));
    static const QRegularExpression visible(QStringLiteral("string \"count-visible\"\\s+variant\\s+boolean (\\w+)"));
    const auto c = count.match(s), v = visible.match(s);
    // A property missing from the signal becomes "?", so it shows up as a mismatch instead of
    // dropping out of the list.
    out.append((c.hasMatch() ? c.captured(1) : QStringLiteral("?")) + QLatin1Char(' ') +
               (v.hasMatch() ? v.captured(1) : QStringLiteral("?")));
  }
  return out;
}

std::string listOf(int n) {
  std::string s = "[";
  // listOf(2) gives [{"id":1},{"id":2}], and listOf(0) gives [].
  for (int i = 1; i <= n; ++i) s += (i > 1 ? "," : "") + std::string("{\"id\":") + std::to_string(i) + "}";
  return s + "]";
}

TEST(LauncherEntry, TheCountFollowsTheRequestList) {
  apptest::PrivateBus bus;
  ASSERT_TRUE(bus.running());
  apptest::BusMonitor monitor(bus, QStringLiteral("interface='com.canonical.Unity.LauncherEntry'"));
  ASSERT_TRUE(monitor.running());

  QTemporaryDir tmp;
  FakeCore fake;
  apptest::RecordingNotifier notifier;
  apptest::RecordingChime chime;
  fake.requestsJson = listOf(12);
  CoreModel model(FakeCore::api(), {QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path()}, tmp.path());
  model.setNotifier(&notifier);
  model.setChimePlayer(&chime);
  LauncherEntry entry(model, bus.connection());
  ASSERT_EQ(model.start(), 1);
  for (int n : {12, 12, 3, 0, 0, 1}) {
    const int before = int(model.requests().size());
    fake.raiseFromThread(4, listOf(n));
    if (n != before) {
      ASSERT_TRUE(apptest::waitFor([&] { return model.requests().size() == n; }));
    } else {
      // With an unchanged length there is no size to wait for, so the event gets a fixed 50 ms.
      apptest::spin(50);
    }
  }
  // The list starts at 12, so the two raises of 12 add nothing, nor does the second 0.
  const QStringList want{QStringLiteral("12 true"), QStringLiteral("3 true"), QStringLiteral("0 false"),
                         QStringLiteral("1 true")};
  EXPECT_TRUE(apptest::waitFor([&] { return updates(monitor).size() >= want.size(); }, 3000));
  // Leaves time for a surplus signal to arrive, which the exact comparison would then catch.
  apptest::spin(200);
  EXPECT_EQ(updates(monitor), want) << "sent when the count changes, and only then";
}

}  // namespace
