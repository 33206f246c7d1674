#include "TestEnvironment.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern char** environ;

namespace {
QTemporaryDir* tree = nullptr;

// The process that made the tree: a child forked from it (without a program of its own) must not
// remove it as it ends.
pid_t owner = 0;

// The end of a process by a signal: what removing the tree takes there is made beforehand, as a
// signal handler may use only what is safe in one (no allocation): the rm command's arguments.
constexpr int kEndingSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT, SIGHUP, SIGQUIT};
struct sigaction handledBefore[NSIG];
char* removeArguments[5] = {};

void removeTreeAtExit() {
  if (!tree) return;
  if (::getpid() == owner) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(tree->path().toStdString()), ignored);
  }
  delete tree;
  tree = nullptr;
}

// In a signal handler: rm in a child made by vfork, which runs no fork handlers (they take
// malloc's locks, which the crash may hold) and only replaces itself with rm.
void removeTreeOnSignal(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  if (::getpid() == owner && removeArguments[0]) {
    const pid_t child = ::vfork();
    if (child == 0) {
      char* const noEnvironment[] = {nullptr};
      ::execve(removeArguments[0], removeArguments, noEnvironment);
      ::_exit(127);
    }
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  errno = savedErrno;
  // Then the signal ends the process as it would have: through whoever handled it before (the
  // sanitizers report a crash so), or by its own default.
  const struct sigaction& before = handledBefore[signal];
  ::sigaction(signal, &before, nullptr);
  if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
    before.sa_sigaction(signal, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signal);
  } else {
    ::raise(signal);  // delivered, with the default action, once this handler returns
  }
}

void removeTreeOnEndingSignals(const QString& path) {
  removeArguments[0] = ::strdup("/bin/rm");
  removeArguments[1] = ::strdup("-rf");
  removeArguments[2] = ::strdup("--");
  removeArguments[3] = ::strdup(QFile::encodeName(path).constData());
  for (const int signal : kEndingSignals) {
    struct sigaction action {};
    action.sa_sigaction = &removeTreeOnSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, &handledBefore[signal]);
  }
}

// Every ORVANE_* variable the user's shell carries would reach the program under test (a photo
// library, a port, a QA folder) and through it their own things; only the choices about the tests
// themselves stay.
void clearProgramVariables() {
  std::vector<std::string> names;
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (!equals || std::strncmp(*entry, "ORVANE_", 7) != 0) continue;
    const std::string name(*entry, static_cast<std::size_t>(equals - *entry));
    if (TestEnvironment::isTestChoice(name)) continue;
    names.push_back(name);
  }
  for (const std::string& name : names) unsetenv(name.c_str());
}

// Whether another user can pass through every folder from the root down to `path`.
bool othersCanPass(const QString& path) {
  std::filesystem::path at("/");
  for (const auto& part : std::filesystem::path(QDir(path).absolutePath().toStdString()).relative_path()) {
    at /= part;
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

// Where the tree goes: the temporary folder, unless the tests run as root (a few run a step
// as another user, who must reach their files) and others cannot pass through it (a private
// TMPDIR); then the first shared temporary folder they can.
QString treeBase() {
  const QString temp = QDir::tempPath();
  if (::geteuid() != 0 || othersCanPass(temp)) return temp;
  for (const char* shared : {"/tmp", "/var/tmp", "/dev/shm"}) {
    if (othersCanPass(QString::fromLatin1(shared))) return QString::fromLatin1(shared);
  }
  return temp;
}
}  // namespace

bool TestEnvironment::isTestChoice(const std::string& name) {
  return name == "ORVANE_CORE_BIN" || name == "ORVANE_SNAPSHOT_DIR";
}

void TestEnvironment::install() {
  clearProgramVariables();
  tree = new QTemporaryDir(treeBase() + QStringLiteral("/orvane-test-XXXXXX"));
  owner = ::getpid();
  // Removed by its bytes, not through QString, which cannot name a file whose name is not UTF-8
  // (tests make such names): QTemporaryDir left those trees behind.
  tree->setAutoRemove(false);
  // Removed however the process ends that it can see: thousands of runs would otherwise fill
  // /tmp, and a crashed test's tree stayed there.
  std::atexit(&removeTreeAtExit);
  removeTreeOnEndingSignals(tree->path());
  // GStreamer's list of plug-ins is built afresh for a new cache folder, seconds under load:
  // the test processes share one, outside their own trees.
  if (qEnvironmentVariableIsEmpty("GST_REGISTRY"))
    qputenv("GST_REGISTRY",
            QStringLiteral("%1/orvane-tests-gstreamer-%2.bin").arg(QDir::tempPath()).arg(getuid()).toUtf8());
  const QString home = tree->path() + QStringLiteral("/home");
  QDir().mkpath(home);
  qputenv("HOME", home.toUtf8());
  qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
  qputenv("XDG_STATE_HOME", (home + QStringLiteral("/.local/state")).toUtf8());
  qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
  qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
  qputenv("ORVANE_CORE_DATA_DIR", (home + QStringLiteral("/.local/share/orvane-core")).toUtf8());
  // The service takes folders only from the home folder, a user volume or the library: the
  // tests' scratch folders lie in the home folder, hidden, so a scan of the whole home skips them.
  const QString scratch = home + QStringLiteral("/.tmp");
  QDir().mkpath(scratch);
  // As under /tmp, a test that runs a step as another user reaches its own scratch folder.
  QFile::setPermissions(tree->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ExeGroup | QFileDevice::ExeOther);
  qputenv("TMPDIR", scratch.toUtf8());
  // A runtime folder of its own too: without one Qt warns on its first use of the standard
  // folders, which QT_FATAL_WARNINGS turns into an abort.
  const QString runtime = tree->path() + QStringLiteral("/runtime");
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
}

QString TestEnvironment::root() { return tree ? tree->path() : QString(); }

bool TestEnvironment::othersReachScratch() { return othersCanPass(QDir::tempPath()); }
