#pragma once

#include <QList>
#include <QtGlobal>

// Who listens on a TCP port of this machine, as the kernel reports it.
class ListeningSockets {
 public:
  virtual ~ListeningSockets() = default;
  // The user ids owning the sockets that listen on `port` (any address, IPv4 or IPv6); empty
  // when nobody listens or the table cannot be read.
  virtual QList<uint> ownersOf(quint16 port) const = 0;

  // The kernel's socket tables of this process's network namespace.
  static const ListeningSockets& system();
};
