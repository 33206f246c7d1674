/*
 * Shows files by asking the file manager over D-Bus, and opens their folder with xdg-open when the
 * bus is absent or the call fails. Outcomes travel as a Done callback handed from step to step;
 * the overloads with a context and Tell wrap these into a Done first. Replies, process exits and
 * the time limit come through Qt's event loop, so the calling thread has to run one.
 */
#include "FileManager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace {
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
// Starting a file manager through the bus may take a few seconds on a cold desktop.
constexpr int kShowItemsTimeoutMs = 10'000;
// A generic desktop's opener runs the program it found and waits for it: by then it has
// answered with an error if it found none.
constexpr int kOpenerAnswersWithinMs = 4'000;

// The QPointer turns null when the context is destroyed, so a late failure is dropped instead of
// reaching a dead receiver. A null context silences it as well.
FileManager::Done told(const QObject* context, FileManager::Tell tell, QString failure) {
  return [alive = QPointer<const QObject>(context), tell = std::move(tell), failure = std::move(failure)](bool shown) {
    if (!shown && alive && tell) tell(failure);
  };
}
}  // namespace

void FileManager::reveal(const QStringList& paths, Done done) {
  reveal(paths, QDBusConnection::sessionBus(), &FileManager::openWithDesktop, std::move(done));
}

void FileManager::reveal(const QStringList& paths, const QObject* context, Tell tell) {
  reveal(paths, told(context, std::move(tell), notShownText()));
}

void FileManager::reveal(const QStringList& paths, QDBusConnection bus, FolderOpener openFolder, Done done) {
  if (paths.isEmpty()) return;
  const QString folder = QFileInfo(paths.first()).absolutePath();
  const auto fallBack = [folder, openFolder, done] {
    if (openFolder) {
      openFolder(folder, done);
    } else if (done) {
      done(false);
    }
  };
  // Without a bus the fallback runs at once, so done may be called before reveal returns, for
  // instance when xdg-open is not installed.
  if (!bus.isConnected()) {
    fallBack();
    return;
  }
  QStringList uris;
  for (const QString& path : paths) uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
  // Called whether or not the name is taken: the service is bus-activatable.
  QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"), kService,
                                                     QStringLiteral("ShowItems"));
  call << uris << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kShowItemsTimeoutMs));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, fallBack, done] {
    watcher->deleteLater();
    if (watcher->isError()) {
      fallBack();
    } else if (done) {
      done(true);
    }
  });
}

void FileManager::openFolder(const QString& path, Done done) { openWithDesktop(path, std::move(done)); }

void FileManager::openFolder(const QString& path, const QObject* context, Tell tell) {
  openFolder(path, told(context, std::move(tell), folderNotOpenedText()));
}

void FileManager::openWithDesktop(const QString& folder, Done done) {
  // Once only, whichever comes first: the exit, a failed start or the wait.
  auto answer = [done = std::make_shared<Done>(std::move(done))](bool opened) {
    if (!*done) return;
    // The shared callback is emptied before it is called, so a second answer, even one made from
    // inside the callback, finds nothing to run.
    const Done once = std::exchange(*done, Done());
    once(opened);
  };
  const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (program.isEmpty()) {
    answer(false);
    return;
  }
  auto* process = new QProcess;
  process->setProgram(program);
  process->setArguments({folder});
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
    // Other errors, such as a crash, are followed by finished, which answers and cleans up; a
    // failed start is not.
    if (error != QProcess::FailedToStart) return;
    answer(false);
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::finished, process, [process, answer](int code, QProcess::ExitStatus status) {
    answer(status == QProcess::NormalExit && code == 0);
    process->deleteLater();
  });
  // The process is the timer's context, so deleting it cancels the wait. After this answer a later
  // exit code changes nothing, but finished still frees the process.
  QTimer::singleShot(kOpenerAnswersWithinMs, process, [answer] { answer(true); });
  process->start();
}
