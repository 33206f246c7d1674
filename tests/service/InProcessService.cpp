#include "InProcessService.h"

#include "http/AccessToken.h"
#include "routes/Routes.h"

#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "core/ServiceOrigin.h"

#include <QDir>

namespace {

std::string clientToken() {
  QDir().mkpath(Paths::serviceDataDir());
  return orvane::AccessToken::loadOrCreate(Paths::serviceDataDir().toStdString());
}

}  // namespace

InProcessService::InProcessService(const QString& folder)
    : db((folder + "/index.sqlite").toStdString()), context{db, jobs, (folder + "/core").toStdString()} {}

InProcessService::~InProcessService() {
  stop();
  jobs.stopAll();
}

bool InProcessService::start() {
  if (thread_.joinable()) return false;
  // A new server each time: a stopped one does not listen again.
  server_ = std::make_unique<orvane::HttpServer>("127.0.0.1", port_, clientToken());
  orvane::installRoutes(server_->routes(), context);
  if (port_ == 0) {
    port_ = server_->bindToAnyPort();
    if (port_ <= 0) return false;
  } else if (!server_->bind().empty()) {
    return false;
  }
  listenEnded_ = false;
  thread_ = std::thread([this] {
    server_->listenAfterBind();
    listenEnded_ = true;
  });
  // A stop that came before the listening loop started would be lost and the join would hang.
  while (!server_->routes().is_running() && !listenEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Our own service: the tests' clients send it the token without an engine's proof.
  ServiceOrigin::trust(url(QString()));
  return !listenEnded_;
}

void InProcessService::stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

QUrl InProcessService::url(const QString& path) const {
  return ServiceHttp::endpoint(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)), path);
}
