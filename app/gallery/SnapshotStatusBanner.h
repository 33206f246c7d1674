#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The strip above the photo library while it shows its saved snapshot instead of live data.
class SnapshotStatusBanner : public QWidget {
  Q_OBJECT
 public:
  explicit SnapshotStatusBanner(QWidget* parent = nullptr);

  void setMessage(const QString& message, bool canRetry);
  QString message() const;
  bool canRetry() const;

  // What the strip says: the load failed or the service is down, the service is ready and
  // the live list is on its way, or the service is still starting.
  static QString message(bool loadFailedOrEngineFailed, bool engineReady);

 signals:
  void retryRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* message_;
  QPushButton* retry_;
};
