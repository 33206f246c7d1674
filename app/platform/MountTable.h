#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// The mount points of this process's mount namespace, and a signal when they change.
class MountTable : public QObject {
  Q_OBJECT
 public:
  explicit MountTable(QObject* parent = nullptr);
  ~MountTable() override;

  // Mount points in table order (escapes such as "\040" decoded).
  static QStringList mountPoints();
  // The mount-point field of one line of a mountinfo file; empty when malformed.
  static QString mountPointOf(const QByteArray& line);

 signals:
  void changed();

 private:
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};
