/*
 * Runs the command on the process's arguments, without the program name, and returns its status
 * once both streams are flushed.
 */
#include "PhotolibCommand.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QTextStream err(stderr);
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  const int status = PhotolibCommand(out, err).run(arguments);
  out.flush();
  err.flush();
  return status;
}
