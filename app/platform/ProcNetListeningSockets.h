#pragma once

#include "platform/ListeningSockets.h"

#include <QByteArray>
#include <QString>

// Listening sockets read from /proc/net/tcp and /proc/net/tcp6.
class ProcNetListeningSockets : public ListeningSockets {
 public:
  explicit ProcNetListeningSockets(QString procNetDir = QStringLiteral("/proc/net"));
  QList<uint> ownersOf(quint16 port) const override;

  // The owners of the listening sockets on `port` in one table's text.
  static QList<uint> ownersIn(const QByteArray& table, quint16 port);

 private:
  QString dir_;
};
