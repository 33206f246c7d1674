/*
 * Listens on loopback and replies with an empty JSON object as soon as the first bytes of a
 * request arrive, then closes without waiting for a body sent later.
 */
#include "AnswersEverything.h"

#include <QTcpSocket>

AnswersEverything::AnswersEverything(quint16 port) {
  listen(QHostAddress::LocalHost, port);
  connect(this, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        received += socket->readAll();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
        socket->disconnectFromHost();
      });
    }
  });
}
