#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit of the application, so that quitting
// from a terminal or a session manager runs the same shutdown as the menu.
class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  static void quitApplicationOnSignals();

 private:
  explicit TerminationSignals(QObject* parent);
  static void handle(int signal);
  static int fds_[2];
  QSocketNotifier* notifier_ = nullptr;
};
