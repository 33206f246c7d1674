#include "InProcessService.h"

#include "http/AccessToken.h"
#include "routes/Routes.h"

#include "core/Paths.h"
#include "core/ServiceHttp.h"

#include <QDir>

namespace {

std::string clientToken() {
  QDir().mkpath(Paths::serviceDataDir());
  return orvane::AccessToken::loadOrCreate(Paths::serviceDataDir().toStdString());
}

}  // namespace

InProcessService::InProcessService(const QString& folder)
    : db((folder + "/index.sqlite").toStdString()),
      context{db, jobs, (folder + "/core").toStdString()},
      server_("127.0.0.1", 0, clientToken()) {
  orvane::installRoutes(server_.routes(), context);
}

InProcessService::~InProcessService() {
  if (thread_.joinable()) {
    server_.stop();
    thread_.join();
  }
  jobs.stopAll();
}

bool InProcessService::start() {
  port_ = server_.bindToAnyPort();
  if (port_ <= 0) return false;
  thread_ = std::thread([this] {
    server_.listenAfterBind();
    listenEnded_ = true;
  });
  // A stop that came before the listening loop started would be lost and the join would hang.
  while (!server_.routes().is_running() && !listenEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !listenEnded_;
}

QUrl InProcessService::url(const QString& path) const {
  return ServiceHttp::endpoint(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)), path);
}
