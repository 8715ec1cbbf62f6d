// The message field under the requests and rotation lists: sends a text to
// the selected guest's phone.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "model/records.h"

class CoreModel;
class QLineEdit;
class QToolButton;

class ReplyBar : public QWidget {
  Q_OBJECT
 public:
  // Whom the bar sends to: the name in the prompt, the phone identity (empty
  // when there is nobody to send to) and the prompt shown then.
  struct Target {
    QString name;
    QString guestId;
    QString none;
  };
  static Target forRequest(const std::optional<RequestItem>& request);
  static Target forSinger(const std::optional<QueueItem>& singer);

  explicit ReplyBar(CoreModel& model, QWidget* parent = nullptr);

  // A new selection: the text typed so far stays in the field.
  void setTarget(const Target& target);
  const Target& target() const { return target_; }
  void send();
  bool busy() const { return busy_; }
  QLineEdit* field() const { return field_; }
  QToolButton* sendButton() const { return sendButton_; }

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  void refreshIcon();

  CoreModel& model_;
  Target target_;
  bool busy_ = false;
  QLineEdit* field_;
  QToolButton* sendButton_;
};
