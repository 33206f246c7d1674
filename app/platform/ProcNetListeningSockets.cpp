#include "ProcNetListeningSockets.h"

#include <QFile>

namespace {

constexpr QByteArrayView kListenState = "0A";

}  // namespace

const ListeningSockets& ListeningSockets::system() {
  static const ProcNetListeningSockets sockets;
  return sockets;
}

ProcNetListeningSockets::ProcNetListeningSockets(QString procNetDir) : dir_(std::move(procNetDir)) {}

QList<uint> ProcNetListeningSockets::ownersOf(quint16 port) const {
  QList<uint> owners;
  for (const char* name : {"tcp", "tcp6"}) {
    QFile file(dir_ + QLatin1Char('/') + QLatin1String(name));
    // /proc files report no size: read to the end.
    if (file.open(QIODevice::ReadOnly)) owners += ownersIn(file.readAll(), port);
  }
  return owners;
}

QList<uint> ProcNetListeningSockets::ownersIn(const QByteArray& table, quint16 port) {
  // "sl local_address rem_address st tx:rx tr:when retrnsmt uid …", addresses as HEXIP:HEXPORT.
  QList<uint> owners;
  const QList<QByteArray> lines = table.split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> fields = lines[i].simplified().split(' ');
    if (fields.size() < 8 || fields[3] != kListenState) continue;
    const qsizetype colon = fields[1].lastIndexOf(':');
    if (colon < 0) continue;
    bool portOk = false;
    bool uidOk = false;
    const uint localPort = fields[1].mid(colon + 1).toUInt(&portOk, 16);
    const uint uid = fields[7].toUInt(&uidOk, 10);
    if (portOk && uidOk && localPort == port) owners.append(uid);
  }
  return owners;
}
