#pragma once

#include <QByteArray>
#include <QTcpServer>

// Something on a loopback port that answers every request with 200 and keeps what it was sent:
// a program that is not the service, holding a port the service had.
class AnswersEverything : public QTcpServer {
 public:
  explicit AnswersEverything(quint16 port = 0);
  QByteArray received;
};
