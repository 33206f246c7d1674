/*
 * Follows the shared coordinator's token for one target and turns each change into a banner state.
 * tokenChanged remembers the new token, bumps the generation, drops the accepted paths, and then
 * either removes the banner or starts resolve. resolve posts the token's paths to the service and
 * writes the reply to the banner and acceptedPaths_ only if its generation is still the current
 * one.
 */
#include "HandoffReceiverStrip.h"

#include "HandoffScopeBanner.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "core/HandoffResolveResponse.h"
#include "core/ServiceHttp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr ServiceHttp::Timeout kResolveTimeout{30000};
}  // namespace

std::optional<HandoffTarget> HandoffReceiverStrip::targetFor(NativeTab tab) {
  for (HandoffTarget target : HandoffTargets::allCases()) {
    // If several targets map to one tab, the first in allCases order wins.
    if (HandoffTargets::nativeTab(target) == tab) return target;
  }
  return std::nullopt;
}

HandoffReceiverStrip::HandoffReceiverStrip(HandoffTarget target, QUrl baseUrl, QWidget* parent)
    : QWidget(parent), target_(target), baseUrl_(std::move(baseUrl)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, 10, 22, 4);
  connect(&CrossModuleHandoffCoordinator::shared(), &CrossModuleHandoffCoordinator::activeHandoffsChanged, this,
          &HandoffReceiverStrip::tokenChanged);
  // The signal reports only changes made after the connect, so a token that is already set is
  // picked up here.
  tokenChanged();
}

void HandoffReceiverStrip::tokenChanged() {
  const auto token = CrossModuleHandoffCoordinator::shared().token(target_);
  // The slot is not told which target changed, so a change that leaves this target's token alone
  // ends here without a second request.
  if (token == shown_) return;
  shown_ = token;
  // Bumped ahead of the exit branch as well, so clearing the token also makes a reply under way
  // stale.
  ++generation_;
  acceptedPaths_.clear();
  if (!token) {
    delete banner_;
    banner_ = nullptr;
    hide();
    return;
  }
  if (!banner_) {
    banner_ = new HandoffScopeBanner(*token, QStringLiteral("退出流转范围"));
    layout()->addWidget(banner_);
    connect(banner_, &HandoffScopeBanner::exitRequested, this,
            [this] { CrossModuleHandoffCoordinator::shared().clear(target_); });
  }
  banner_->setToken(*token);
  banner_->setResolved(true, 0, QString());
  show();
  resolve(*token, generation_);
}

QCoro::Task<> HandoffReceiverStrip::resolve(HandoffToken token, quint64 generation) {
  const QStringList paths = CrossModuleHandoffCoordinator::shared().paths(token.id);
  // An evicted or cleared set is never sent, and the whole library is not loaded instead.
  if (paths.isEmpty()) {
    banner_->setResolved(false, 0, kStaleText);
    co_return;
  }
  QPointer<HandoffReceiverStrip> self(this);
  const QJsonObject body{{"target", HandoffTargets::resolveWord(token.target)},
                         {"source", HandoffSources::rawValue(token.source)},
                         {"paths", QJsonArray::fromStringList(paths)}};
  const JsonReply<HandoffResolveResponse> reply = co_await ServiceHttp::postJson<HandoffResolveResponse>(
      ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/handoff/resolve")), body, kResolveTimeout);
  // self comes first because it guards the member reads after it. If token A resolves as
  // generation 1 and B arrives meanwhile, generation_ is 2 and A's reply is dropped.
  if (!self || generation != generation_ || !banner_) co_return;
  const std::optional<HandoffResolveResponse>& resolved = reply.value;
  if (!resolved) {
    const QString why = reply.http.isHttp() ? QStringLiteral("HTTP %1").arg(reply.http.status) : reply.http.errorText;
    banner_->setResolved(false, 0, QStringLiteral("加载流转照片失败：") + why);
    co_return;
  }
  // tokenChanged emptied the list, so appending leaves just this reply's paths; a reply without
  // the list adds none.
  acceptedPaths_ << resolved->acceptedPaths.value_or(QStringList());
  banner_->setResolved(false, resolved->acceptedCount, resolved->excludedSummary.value_or(QString()));
}
