#pragma once

#include <QWidget>

class QLabel;

// The strip above the photo library while the service may not read everything it should.
class NativePermissionBanner : public QWidget {
  Q_OBJECT
 public:
  explicit NativePermissionBanner(QWidget* parent = nullptr);

  void setHint(const QString& hint);
  QString hintText() const;
  // The hint, or the standard explanation when there is none.
  static QString displayedHint(const QString& hint);

 signals:
  void retryRequested();
  void openSettingsRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* hint_;
};
