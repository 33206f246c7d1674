// The system photo library's side of the review pools.
#include "ReviewPoolCoordinator.h"

#include "ReviewStackPaths.h"

#include "photolibrary/SystemPhotoLibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

using namespace photolib;

namespace {

struct AppleFetch {
  std::vector<GalleryStack> stacks;
  QSet<QString> favorites;
};

QString reasonOf(const PlatformError& error) {
  if (error.domain == PlatformError::PhotosDomain && error.code == PlatformError::UserCancelled) {
    return QStringLiteral("已取消，系统相册未作改动。");
  }
  if (error.domain == PlatformError::PhotosDomain &&
      (error.code == PlatformError::AccessUserDenied || error.code == PlatformError::AccessRestricted)) {
    return QStringLiteral("没有系统相册的修改权限。");
  }
  return QStringLiteral("系统相册拒绝了修改：%1").arg(error.description);
}

// The extension of the original bytes' type; the original name's own when the type is unknown.
QString extensionFor(const ImageData& data) {
  const QString type = data.uniformType.toLower();
  if (type == QLatin1String("public.jpeg")) return QStringLiteral("jpg");
  if (type == QLatin1String("public.heic")) return QStringLiteral("heic");
  if (type == QLatin1String("public.png")) return QStringLiteral("png");
  if (type == QLatin1String("public.tiff")) return QStringLiteral("tiff");
  const QString suffix = QFileInfo(data.originalFilename).suffix().toLower();
  return suffix.isEmpty() ? QStringLiteral("jpg") : suffix;
}

}  // namespace

GalleryStack ReviewPoolCoordinator::stackFor(const Asset& asset, int position) {
  GalleryStack stack;
  const QString& id = asset.localIdentifier;
  stack.stackId = QStringLiteral("phasset:") + id;
  GalleryPhoto& photo = stack.displayPhoto;
  photo.filePath = QStringLiteral("phasset://") + id;
  photo.fileName = QStringLiteral("系统相册_%1.JPG").arg(position + 1);
  photo.width = asset.pixelWidth;
  photo.height = asset.pixelHeight;
  if (asset.creationDate) {
    const QDateTime local = asset.creationDate->toLocalTime();
    photo.captureMonth = local.toString(QStringLiteral("yyyy-MM"));
    photo.captureTime = local.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    photo.mtime = static_cast<double>(asset.creationDate->toSecsSinceEpoch());
  }
  photo.cameraModel = kCameraName;
  photo.isRaw = 0;
  photo.isPanoramic = (asset.mediaSubtypes & MediaSubtype::Panorama) ? 1 : 0;
  if (asset.location) {
    photo.latitude = asset.location->latitude;
    photo.longitude = asset.location->longitude;
  }
  const bool screenshot = asset.mediaSubtypes & MediaSubtype::Screenshot;
  photo.semanticCategory = screenshot ? QStringLiteral("文档与截屏") : QStringLiteral("人像与纪实");
  photo.sourceRoot = QStringLiteral("ApplePhotos");
  stack.hasRaw = false;
  stack.category = photo.semanticCategory;
  stack.camera = kCameraName;
  stack.source = screenshot ? QStringLiteral("截图") : QStringLiteral("系统相册");
  return stack;
}

void ReviewPoolCoordinator::setLoadingApple(bool loading) {
  isLoadingApple_ = loading;
  emit isLoadingAppleChanged();
}

QCoro::Task<> ReviewPoolCoordinator::loadApplePhotosIfNeeded(bool force) {
  if (didLoadAppleOnce_ && !force && !applePhotoStacks_.empty()) co_return;
  if (isLoadingApple_) co_return;
  setLoadingApple(true);
  QPointer<ReviewPoolCoordinator> self(this);
  SystemPhotoLibrary* library = &this->library();
  AuthorizationStatus status = library->authorizationStatus();
  if (!isGranted(status)) {
    status = co_await library->requestAuthorization();
    if (!self) co_return;
  }
  if (!isGranted(status)) {
    appleAuthDenied_ = true;
    emit appleAuthDeniedChanged();
    applePhotoStacks_.clear();
    emit applePhotoStacksChanged();
    setLoadingApple(false);
    co_return;
  }
  if (appleAuthDenied_) {
    appleAuthDenied_ = false;
    emit appleAuthDeniedChanged();
  }
  const auto fetch = [library] {
    FetchOptions options;
    options.mediaType = MediaType::Image;
    options.sort = FetchOptions::Sort::CreationDateDescending;
    options.fetchLimit = kApplePoolLimit;
    const std::vector<Asset> assets = library->fetchAssets(options);
    AppleFetch result;
    result.stacks.reserve(std::min<size_t>(assets.size(), kApplePoolLimit));
    for (size_t i = 0; i < assets.size(); ++i) {
      if (assets[i].isFavorite) result.favorites.insert(assets[i].localIdentifier);
      result.stacks.push_back(stackFor(assets[i], static_cast<int>(i)));
    }
    return result;
  };
  AppleFetch fetched = co_await QtConcurrent::run(fetch);
  if (!self) co_return;
  applePhotoStacks_ = std::move(fetched.stacks);
  appleFavoriteIDs_ = std::move(fetched.favorites);
  didLoadAppleOnce_ = true;
  emit applePhotoStacksChanged();
  setLoadingApple(false);
}

bool ReviewPoolCoordinator::isAppleFavorite(const GalleryStack& stack) const {
  const std::optional<QString> id = ReviewStackPaths::appleLocalIdentifier(stack);
  return id && appleFavoriteIDs_.contains(*id);
}

QCoro::Task<ReviewLibraryChange> ReviewPoolCoordinator::toggleAppleFavorite(GalleryStack stack) {
  const std::optional<QString> id = ReviewStackPaths::appleLocalIdentifier(stack);
  if (!id) co_return ReviewLibraryChange{false, QStringLiteral("无效的系统相册标识")};
  QPointer<ReviewPoolCoordinator> self(this);
  SystemPhotoLibrary* library = &this->library();
  struct Outcome {
    bool found = false;
    bool was = false;
    std::optional<PlatformError> error;
  };
  const auto flip = [library, id = *id] {
    Outcome outcome;
    const std::vector<Asset> assets = library->fetchAssets(QStringList{id});
    if (assets.empty()) return outcome;
    outcome.found = true;
    outcome.was = assets.front().isFavorite;
    ChangeSet changes;
    changes.favoriteChanges.push_back({id, !outcome.was});
    const Result<QStringList> done = library->performChangesAndWait(changes);
    if (!done.ok()) outcome.error = done.error();
    return outcome;
  };
  const Outcome outcome = co_await QtConcurrent::run(flip);
  if (!self) co_return ReviewLibraryChange{};
  if (!outcome.found) co_return ReviewLibraryChange{false, QStringLiteral("系统相册中未找到此照片")};
  if (outcome.error) co_return ReviewLibraryChange{false, reasonOf(*outcome.error)};
  if (outcome.was) {
    appleFavoriteIDs_.remove(*id);
  } else {
    appleFavoriteIDs_.insert(*id);
  }
  co_return ReviewLibraryChange{true, {}};
}

QCoro::Task<ReviewLibraryChange> ReviewPoolCoordinator::deleteApplePhotos(std::vector<GalleryStack> stacks) {
  QStringList ids;
  for (const GalleryStack& stack : stacks) {
    if (const std::optional<QString> id = ReviewStackPaths::appleLocalIdentifier(stack)) ids << *id;
  }
  if (ids.isEmpty()) co_return ReviewLibraryChange{false, QStringLiteral("没有可删除的系统相册照片。")};
  QPointer<ReviewPoolCoordinator> self(this);
  SystemPhotoLibrary* library = &this->library();
  // The count is of the assets still there to move: another application may have deleted some.
  struct Removed {
    int count = 0;
    std::optional<PlatformError> error;
  };
  const auto remove = [library, ids]() -> Removed {
    const std::vector<Asset> found = library->fetchAssets(ids);
    if (found.empty()) return {0, PlatformError::photos(PlatformError::IdentifierNotFound)};
    ChangeSet changes;
    for (const Asset& asset : found) changes.deletions << asset.localIdentifier;
    const Result<QStringList> done = library->performChangesAndWait(changes);
    if (!done.ok()) return {0, done.error()};
    return {static_cast<int>(found.size()), std::nullopt};
  };
  const Removed removed = co_await QtConcurrent::run(remove);
  if (!self) co_return ReviewLibraryChange{};
  if (removed.error) co_return ReviewLibraryChange{false, reasonOf(*removed.error)};
  QSet<QString> gone;
  for (const GalleryStack& stack : stacks) gone.insert(stack.stackId);
  std::erase_if(applePhotoStacks_, [&](const GalleryStack& stack) { return gone.contains(stack.stackId); });
  emit applePhotoStacksChanged();
  co_return ReviewLibraryChange{true, {}, removed.count};
}

QString ReviewPoolCoordinator::shareFolder() const {
  if (!shareFolder_.isEmpty()) return shareFolder_;
  QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (base.isEmpty() || !QFileInfo(base).isDir()) base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  // One folder per deck, readable by the user alone.
  const QString folder = QStringLiteral("%1/OrvaneShare-%2").arg(base).arg(reinterpret_cast<quintptr>(this), 0, 16);
  return folder;
}

QCoro::Task<QString> ReviewPoolCoordinator::exportShareableFile(GalleryStack stack) {
  if (!ReviewStackPaths::isApplePhotoAsset(stack)) {
    const QString path = stack.displayPhoto.filePath;
    co_return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
  }
  const std::optional<QString> id = ReviewStackPaths::appleLocalIdentifier(stack);
  if (!id) co_return QString();
  QPointer<ReviewPoolCoordinator> self(this);
  SystemPhotoLibrary* library = &this->library();
  const QString folder = shareFolder();
  const auto write = [library, id = *id, folder, name = stack.displayPhoto.fileName]() -> QString {
    const Result<ImageData> data = library->requestImageData(id);
    if (!data.ok() || data.value().data.isEmpty()) return {};
    if (!QDir().mkpath(folder)) return {};
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A name of its own per asset, so two photos never overwrite each other.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    QString base = QFileInfo(data.value().originalFilename.isEmpty() ? name : data.value().originalFilename).completeBaseName();
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString path = QStringLiteral("%1/%2-%3.%4").arg(folder, base, hash, extensionFor(data.value()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data.value().data) != data.value().data.size() || !file.commit()) {
      return {};
    }
    return path;
  };
  const QString path = co_await QtConcurrent::run(write);
  if (!self) co_return QString();
  if (!path.isEmpty()) shareFolder_ = folder;
  co_return path;
}
