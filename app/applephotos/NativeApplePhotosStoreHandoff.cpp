// The hand-off scope of NativeApplePhotosStore.
#include "NativeApplePhotosStore.h"

#include "applephotos/ApplePhotosHandoffResolveResponse.h"

#include "core/CrossModuleHandoffCoordinator.h"

#include <QJsonArray>
#include <QPointer>

using namespace std::chrono_literals;

// Asks the service which photos of a handed-over set the library lacks and keeps them as the
// scope. An earlier scope stays in place until a reply succeeds, and also when the request fails.
QCoro::Task<> NativeApplePhotosStore::loadHandoffScope(HandoffToken token) {
  if (isImporting_) co_return;
  const QStringList paths = CrossModuleHandoffCoordinator::shared().paths(token.id);
  // A later load wins, whichever answer comes first.
  const quint64 generation = ++handoffGeneration_;
  if (paths.isEmpty()) {
    // The set is gone: an empty scope, never the whole library in its place.
    activeHandoffToken_ = token;
    // The scope is set but holds no items, which differs from the unset optional that
    // clearHandoffScope() leaves. The raised generation also drops a reply still on its way.
    handoffAcceptedCount_ = 0;
    handoffExcludedSummary_ = QStringLiteral("流转会话引用已失效或为空，未回退加载整库");
    handoffScopedItems_ = std::vector<ApplePhotoItem>{};
    isResolvingHandoff_ = false;
    ++gridRevision_;
    emit changed();
    co_return;
  }
  isResolvingHandoff_ = true;
  errorMessage_.reset();
  notice_.reset();
  emit changed();
  QPointer<NativeApplePhotosStore> self(this);
  const QJsonObject body{{QStringLiteral("target"), QStringLiteral("apple_photos")},
                         {QStringLiteral("source"), HandoffSources::rawValue(token.source)},
                         {QStringLiteral("paths"), QJsonArray::fromStringList(paths)}};
  const auto reply = co_await ServiceHttp::postJson<ApplePhotosHandoffResolveResponse>(
      ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/handoff/resolve")), body, 30s, {.anyStatus = true});
  // A newer load or a clear has taken over, so the resolving flag is theirs and is not touched.
  if (!self || generation != handoffGeneration_) co_return;
  isResolvingHandoff_ = false;
  // The request accepts any status, so a body that parsed is not enough: an error reply must not
  // become the scope.
  const bool success = reply.value && reply.http.status >= 200 && reply.http.status <= 299;
  if (!success) {
    errorMessage_ = QStringLiteral("解析流转待导入集合失败：") + failureText(reply.http);
    emit changed();
    co_return;
  }
  activeHandoffToken_ = token;
  handoffAcceptedCount_ = reply.value->acceptedCount;
  handoffExcludedSummary_ = reply.value->excludedSummary;
  handoffScopedItems_ = reply.value->items;
  ++gridRevision_;
  emit changed();
}

void NativeApplePhotosStore::clearHandoffScope() {
  // Without this, a reply still on its way would bring the cleared scope back.
  ++handoffGeneration_;
  activeHandoffToken_.reset();
  handoffScopedItems_.reset();
  handoffAcceptedCount_ = 0;
  handoffExcludedSummary_.clear();
  isResolvingHandoff_ = false;
  CrossModuleHandoffCoordinator::shared().clear(HandoffTarget::applePhotos);
  ++gridRevision_;
  emit changed();
}
