#include "portfolio/PortfolioExportForm.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "core/Json.h"
#include "core/NotificationHub.h"
#include "core/ServiceHttp.h"
#include "portfolio/PortfolioExportStore.h"
#include "portfolio/PortfolioHandoffResolve.h"

#include <QJsonArray>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace PortfolioTrimPresets {

QString rawValue(PortfolioTrimPreset preset) {
  switch (preset) {
    case PortfolioTrimPreset::folio: return QStringLiteral("standard");
    case PortfolioTrimPreset::square: return QStringLiteral("square");
    case PortfolioTrimPreset::landscape: return QStringLiteral("landscape");
  }
  return {};
}

QString title(PortfolioTrimPreset preset) {
  switch (preset) {
    case PortfolioTrimPreset::folio: return QStringLiteral("210 × 260 mm · 竖版摄影册");
    case PortfolioTrimPreset::square: return QStringLiteral("240 × 240 mm · 方形画册");
    case PortfolioTrimPreset::landscape: return QStringLiteral("297 × 210 mm · 横版宽幅");
  }
  return {};
}

PortfolioTrim trim(PortfolioTrimPreset preset) {
  switch (preset) {
    case PortfolioTrimPreset::folio: return {210, 260, 3, 300};
    case PortfolioTrimPreset::square: return {240, 240, 3, 300};
    case PortfolioTrimPreset::landscape: return {297, 210, 3, 300};
  }
  return {};
}

}  // namespace PortfolioTrimPresets

PortfolioExportForm::PortfolioExportForm(HandoffToken token, QUrl baseUrl, PortfolioExportStore& store, QObject* parent)
    : QObject(parent), author(fullUserName()), token_(std::move(token)), baseUrl_(std::move(baseUrl)), store_(store) {}

QString PortfolioExportForm::fullUserName() {
  const passwd* entry = getpwuid(getuid());
  if (!entry || !entry->pw_gecos) return {};
  return QString::fromLocal8Bit(entry->pw_gecos).section(u',', 0, 0).trimmed();
}

QCoro::Task<> PortfolioExportForm::resolveWorks(std::optional<QStringList> given) {
  QPointer self(this);
  isResolving_ = true;
  resolveError_.reset();
  emit changed();
  const QStringList paths = given ? *given : CrossModuleHandoffCoordinator::shared().paths(token_.id);
  if (paths.isEmpty()) {
    resolveError_ = QStringLiteral("未收到有效照片路径");
    isResolving_ = false;
    emit changed();
    co_return;
  }
  const QJsonObject body{{QStringLiteral("target"), QStringLiteral("portfolio")},
                         {QStringLiteral("source"), HandoffSources::title(token_.source)},
                         {QStringLiteral("paths"), QJsonArray::fromStringList(paths)}};
  const HttpReply reply = co_await ServiceHttp::postJson(ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/handoff/resolve")),
                                                         body, std::chrono::seconds(20));
  if (!self) co_return;
  auto failWith = [&](QString text) {
    resolveError_ = std::move(text);
    isResolving_ = false;
    emit changed();
  };
  if (!reply.isHttp()) co_return failWith(QStringLiteral("解析画册条目失败：") + reply.errorText);
  if (reply.status != 200) co_return failWith(QStringLiteral("解析画册范围失败"));
  QString error;
  const auto decoded = json::decode<PortfolioHandoffResolveResponse>(reply.body, json::Keys::Wire, &error);
  if (!decoded) co_return failWith(QStringLiteral("解析画册条目失败：") + error);
  excludedSummary_ = decoded->excludedSummary;
  const std::vector<PortfolioHandoffWork> records = decoded->works;
  // Held by name: GCC 12 destroys a lambda written inside a co_await expression twice.
  auto convert = [records] { return PortfolioHandoffResolve::toWorks(records); };
  QFuture<std::vector<PortfolioWork>> converting = QtConcurrent::run(convert);
  std::vector<PortfolioWork> works = co_await converting;
  if (!self) co_return;
  works_ = std::move(works);
  coverWorkID = works_.empty() ? QString() : works_.front().id;
  if (place.isEmpty()) {
    const auto it = std::find_if(works_.begin(), works_.end(), [](const PortfolioWork& w) { return w.place.has_value(); });
    if (it != works_.end()) place = *it->place;
  }
  if (dateText.isEmpty()) dateText = PortfolioHandoffResolve::yearSpan(works_);
  isResolving_ = false;
  emit changed();
}

std::optional<PortfolioBookSpec> PortfolioExportForm::bookSpec() const {
  if (works_.empty()) return std::nullopt;
  std::vector<PortfolioWork> works = works_;
  for (PortfolioWork& w : works) w.isCover = coverWorkID.isEmpty() ? w.order == 0 : w.id == coverWorkID;
  const QString bookTitle = title.trimmed().isEmpty() ? QStringLiteral("Orvane 画册") : title;
  const int target = std::clamp(static_cast<int>(works.size()) + 8, 12, 64);
  return PortfolioBookSpec::make(bookTitle, subtitle, author, place, dateText, PortfolioTrimPresets::trim(trimPreset),
                                 direction, backgroundMode, backgroundIntensity, std::move(works), target);
}

void PortfolioExportForm::startExport() {
  const auto spec = bookSpec();
  if (!spec) return;
  store_.start(*spec, baseUrl_);
  NotificationHub::shared().post(Notifications::TaskActivityHint);
}
