#pragma once

#include <QObject>
#include <QString>

// The unified background task center. For now it remembers the last scan, which its
// retry starts again.
class NativeTaskCenterStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString lastScanMode READ lastScanMode NOTIFY lastScanChanged)
  Q_PROPERTY(QString lastScanFolder READ lastScanFolder NOTIFY lastScanChanged)
 public:
  static NativeTaskCenterStore& shared();

  void rememberScan(const QString& mode, const QString& folderPath);
  QString lastScanMode() const { return lastScanMode_; }
  QString lastScanFolder() const { return lastScanFolder_; }

 signals:
  void lastScanChanged();

 private:
  NativeTaskCenterStore() = default;
  QString lastScanMode_;
  QString lastScanFolder_;
};
