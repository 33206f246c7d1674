// Ends its application while the program's file watcher is sending a change to the service, as a
// user quitting right after a file changed does: the watcher's stream thread has a network
// manager of its own then, with Qt's HTTP thread. Exits 0 when both threads end with the
// application, 1 when one of them outlives it.

#include "core/NativeFileWatcher.h"

#include "FakeService.h"
#include "TestEnvironment.h"
#include "ThreadStays.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace std::chrono_literals;

int main(int argc, char** argv) {
  TestEnvironment::install();
  QTemporaryDir folder;
  // Made before the application and ended after it, so the change is still unanswered as the
  // application ends.
  FakeService service;
  {
    QCoreApplication app(argc, argv);
    const QJsonObject root{{"root_path", folder.path()}, {"mode", "custom"}, {"label", "photos"}};
    service.on("GET", "api/watcher/roots",
               {200, QJsonDocument(QJsonObject{{"roots", QJsonArray{root}}}).toJson(QJsonDocument::Compact)});
    // The change is never answered while the application runs.
    service.on("POST", "api/watcher/events", {200, "{}", std::chrono::hours(1)});
    NativeFileWatcher::shared().start(service.baseUrl());
    const QDeadlineTimer deadline(30s);
    // Written again until the stream, which starts once the roots are read, reports it.
    for (int n = 0; service.count("POST", "api/watcher/events") == 0; ++n) {
      if (deadline.hasExpired()) {
        std::fputs("the change never reached the service\n", stderr);
        return 2;
      }
      QFile photo(folder.filePath(QStringLiteral("photo-%1.jpg").arg(n)));
      if (!photo.open(QIODevice::WriteOnly) || photo.write("jpeg") <= 0) return 2;
      photo.close();
      const QDeadlineTimer pause(300ms);
      while (!pause.hasExpired() && service.count("POST", "api/watcher/events") == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      }
    }
  }
  int status = 0;
  if (threadStays("com.orvane.fsev")) {
    std::fputs("the watcher's stream thread outlived the application\n", stderr);
    status = 1;
  }
  if (threadStays("QNetworkAccessM")) {
    std::fputs("Qt's HTTP thread outlived the application\n", stderr);
    status = 1;
  }
  return status;
}
