#include "ReviewPoolCoordinator.h"

#include "ReviewStackPaths.h"

#include "core/ServiceHttp.h"
#include "gallery/GalleryPage.h"
#include "photolibrary/SystemPhotoLibrary.h"
#include "platform/VolumePaths.h"

#include <QDir>
#include <QPointer>

ReviewPoolCoordinator::ReviewPoolCoordinator(QObject* parent) : QObject(parent) {}

ReviewPoolCoordinator::~ReviewPoolCoordinator() {
  // Shared copies of private photos do not outlive the deck.
  if (!shareFolder_.isEmpty()) QDir(shareFolder_).removeRecursively();
}

std::vector<GalleryStack> ReviewPoolCoordinator::reachable(const std::vector<GalleryStack>& stacks) {
  const QStringList mounts = VolumePaths::currentMountPoints();
  std::vector<GalleryStack> kept;
  kept.reserve(stacks.size());
  for (const GalleryStack& stack : stacks) {
    if (ReviewStackPaths::isOnlineLocalPath(stack.displayPhoto.filePath, mounts)) kept.push_back(stack);
  }
  return kept;
}

QCoro::Task<> ReviewPoolCoordinator::refreshOnlineLocalPool(QUrl baseUrl) {
  if (isLoadingLocal_) co_return;
  setLoadingLocal(true);
  QPointer<ReviewPoolCoordinator> self(this);
  const QUrl url = ServiceHttp::endpoint(baseUrl, QStringLiteral("api/gallery"),
                                         {{QStringLiteral("limit"), QString::number(kLocalPoolLimit)},
                                          {QStringLiteral("offset"), QStringLiteral("0")},
                                          {QStringLiteral("online_only"), QStringLiteral("1")}});
  if (!url.isValid()) {
    setLoadingLocal(false);
    co_return;
  }
  const JsonReply<GalleryPage> reply = co_await ServiceHttp::getJson<GalleryPage>(url, kLocalTimeout);
  if (!self) co_return;
  if (reply.value) {
    setOnlineLocalStacks(reachable(reply.value->stacks));
  } else if (!reply.http.isHttp() || reply.http.isOk()) {
    // No answer, or one that does not read: keep the pool, minus what went away meanwhile.
    evictUnmountedLocalStacks();
  }
  setLoadingLocal(false);
}

void ReviewPoolCoordinator::evictUnmountedLocalStacks() {
  std::vector<GalleryStack> kept = reachable(onlineLocalStacks_);
  if (kept.size() == onlineLocalStacks_.size()) return;
  setOnlineLocalStacks(std::move(kept));
}

void ReviewPoolCoordinator::forgetLocalStacks(const QSet<QString>& stackIds) {
  std::vector<GalleryStack> kept = onlineLocalStacks_;
  std::erase_if(kept, [&](const GalleryStack& stack) { return stackIds.contains(stack.stackId); });
  if (kept.size() == onlineLocalStacks_.size()) return;
  setOnlineLocalStacks(std::move(kept));
}

void ReviewPoolCoordinator::setLoadingLocal(bool loading) {
  isLoadingLocal_ = loading;
  emit isLoadingLocalChanged();
}

void ReviewPoolCoordinator::setOnlineLocalStacks(std::vector<GalleryStack> stacks) {
  onlineLocalStacks_ = std::move(stacks);
  emit onlineLocalStacksChanged();
}

SystemPhotoLibrary& ReviewPoolCoordinator::library() const {
  return library_ ? *library_ : SystemPhotoLibrary::shared();
}
