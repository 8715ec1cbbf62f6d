// SignInView: what the main window shows while the DJ is not signed in, or
// while the service refuses this version. Asks for the user name and the
// password, signs in through the model and shows why a sign-in failed.
#pragma once

#include <QString>
#include <QWidget>

#include "model/records.h"

class CoreModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class WebLink;

class SignInView : public QWidget {
  Q_OBJECT
 public:
  explicit SignInView(CoreModel& model, QWidget* parent = nullptr);

  // The line under the title for the state's problem.
  static QString reason(const AppState& state);
  // The account page of the production server, or of the test server.
  static QString accountPage(bool testServer);
  static QString homePage();

  // Starts the sign-in; does nothing while one runs or a field is empty.
  void signIn();

  bool busy() const { return busy_; }
  const QString& error() const { return error_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setBusy(bool busy);
  void setError(const QString& error);
  void updateButton();
  void updateReason();
  void focusFirstField();

  CoreModel& model_;
  bool busy_ = false;
  bool appeared_ = false;
  QString error_;

  QLabel* reason_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* remember_ = nullptr;
  QCheckBox* dev_ = nullptr;  // only where the test server may be offered
  QPushButton* button_ = nullptr;
  QWidget* spinner_ = nullptr;
  QWidget* errorBox_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  WebLink* accountLink_ = nullptr;
};
