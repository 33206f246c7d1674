#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

int TerminationSignals::fds_[2] = {-1, -1};

void TerminationSignals::handle(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(fds_[0], &byte, 1);  // async-signal-safe
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [] {
    char byte = 0;
    [[maybe_unused]] const ssize_t read = ::read(fds_[1], &byte, 1);
    QCoreApplication::quit();
  });
}

void TerminationSignals::quitApplicationOnSignals() {
  if (fds_[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) return;
  new TerminationSignals(QCoreApplication::instance());
  struct sigaction action {};
  action.sa_handler = &TerminationSignals::handle;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}
