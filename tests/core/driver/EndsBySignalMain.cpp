// A test program's ending, for the test environment's test: installs the environment, prints
// its tree's path and leaves a file in the home folder, then ends as its argument says:
//   <signal number>  ended by that signal, as a crashed, aborted or terminated test program is;
//   exit             returns from main;
//   fork-exit        first forks a child that ends by exit() (so runs the process's exit
//                    handlers), and prints whether the tree is still there after it.

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  TestEnvironment::install();
  const QString root = TestEnvironment::root();
  QFile note(QDir::homePath() + QStringLiteral("/note.txt"));
  if (!note.open(QIODevice::WriteOnly) || note.write("left behind?") <= 0) return 2;
  note.close();
  std::printf("%s\n", QFile::encodeName(root).constData());
  std::fflush(stdout);
  if (std::strcmp(argv[1], "exit") == 0) return 0;
  if (std::strcmp(argv[1], "fork-exit") == 0) {
    const pid_t child = ::fork();
    if (child == 0) std::exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::printf("%s\n", QDir(root).exists() ? "kept" : "gone");
    return 0;
  }
  ::raise(std::atoi(argv[1]));
  return 3;  // a signal the environment does not end by
}
