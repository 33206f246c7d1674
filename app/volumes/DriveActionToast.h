#pragma once

#include <QWidget>

class DSActivitySpinner;

// The floating capsule that shows the drive store's last action message, with a spinner while
// a scan or verification runs.
class DriveActionToast : public QWidget {
  Q_OBJECT
 public:
  explicit DriveActionToast(QWidget* parent = nullptr);
  void setMessage(const QString& message, bool busy);
  const QString& message() const { return message_; }
  QSize sizeHint() const override;
  // The capsule in the widget, which is larger by the room its shadow takes.
  QRectF capsuleRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString message_;
  bool busy_ = false;
  DSActivitySpinner* spinner_;
};
