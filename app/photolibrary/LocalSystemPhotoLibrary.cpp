#include "LocalSystemPhotoLibrary.h"

#include "photolibrary/PhotoAccessPrompt.h"
#include "photolibrary/PhotoAccessPromptGate.h"
#include "photolibrary/PhotoAccessWatcher.h"
#include "photolibrary/PhotoDeletionPrompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QTimer>

#include <qcoro/qcorosignal.h>

using photolib::AuthorizationStatus;
using photolib::PhotoLibrary;
using photolib::PlatformError;

LocalSystemPhotoLibrary::LocalSystemPhotoLibrary(PhotoLibrary::Options options, PhotoAccessPromptGate* gate,
                                                 QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      confirmDeletion_(&PhotoDeletionPrompt::confirm),
      gate_(gate ? gate : &PhotoAccessPromptGate::shared()) {
  // Once the window it waited for has gone (the guide closes in the same turn).
  connect(gate_, &PhotoAccessPromptGate::released, this, [this] { QTimer::singleShot(0, this, &LocalSystemPhotoLibrary::askIfDue); });
}

LocalSystemPhotoLibrary::~LocalSystemPhotoLibrary() = default;

void LocalSystemPhotoLibrary::setDeletionConfirmer(DeletionConfirmer confirmer) {
  confirmDeletion_ = std::move(confirmer);
}

PhotoAccessPrompt* LocalSystemPhotoLibrary::prompt() const { return prompt_; }

PhotoLibrary* LocalSystemPhotoLibrary::library(bool create) const {
  std::lock_guard guard(mutex_);
  if (library_) return library_.get();
  const auto mode = create ? PhotoLibrary::OpenMode::CreateIfMissing : PhotoLibrary::OpenMode::ExistingOnly;
  if (!create && !QFileInfo::exists(options_.path + QStringLiteral("/database"))) return nullptr;
  auto opened = PhotoLibrary::open(options_, mode);
  if (!opened.ok()) {
    qWarning() << "photo library cannot be opened:" << opened.error().description;
    return nullptr;
  }
  library_ = std::move(opened.value());
  return library_.get();
}

AuthorizationStatus LocalSystemPhotoLibrary::authorizationStatus() const {
  return photolib::AccessStore(options_.accessFile).grant(options_.application).status;
}

QCoro::Task<AuthorizationStatus> LocalSystemPhotoLibrary::requestAuthorization() {
  const AuthorizationStatus status = authorizationStatus();
  if (status != AuthorizationStatus::NotDetermined || !gate_->canShow()) co_return status;
  if (!watcher_) {
    watcher_ = new PhotoAccessWatcher(options_.accessFile, options_.application, this);
    connect(watcher_, &PhotoAccessWatcher::statusChanged, this, &LocalSystemPhotoLibrary::accessChanged);
  }
  // Callers arriving while the prompt is up, or held back, wait for the same answer.
  asking_ = true;
  askIfDue();
  co_return co_await qCoro(this, &LocalSystemPhotoLibrary::accessAnswered);
}

void LocalSystemPhotoLibrary::askIfDue() {
  if (!asking_ || prompt_ || gate_->isHeld()) return;
  // Answered while it was held back.
  if (const AuthorizationStatus status = authorizationStatus(); status != AuthorizationStatus::NotDetermined) {
    settle(status);
    return;
  }
  prompt_ = new PhotoAccessPrompt(options_, gate_->window());
  prompt_->setAttribute(Qt::WA_DeleteOnClose);
  connect(prompt_, &PhotoAccessPrompt::answered, this, &LocalSystemPhotoLibrary::settle);
  prompt_->open();
}

void LocalSystemPhotoLibrary::accessChanged(AuthorizationStatus status) {
  if (!asking_ || status == AuthorizationStatus::NotDetermined) return;
  if (prompt_) {
    prompt_->answeredElsewhere(status);  // settles through its answer
  } else {
    settle(status);
  }
}

void LocalSystemPhotoLibrary::settle(AuthorizationStatus status) {
  if (!asking_) return;
  asking_ = false;
  prompt_.clear();  // closing by itself; a later request asks anew
  emit accessAnswered(status);
}

std::vector<photolib::Asset> LocalSystemPhotoLibrary::fetchAssets(const photolib::FetchOptions& options) const {
  const PhotoLibrary* open = library(false);
  return open ? open->fetchAssets(options) : std::vector<photolib::Asset>();
}

std::vector<photolib::Asset> LocalSystemPhotoLibrary::fetchAssets(const QStringList& localIdentifiers) const {
  const PhotoLibrary* open = library(false);
  return open ? open->fetchAssets(localIdentifiers) : std::vector<photolib::Asset>();
}

std::vector<photolib::AssetResource> LocalSystemPhotoLibrary::resources(const QString& localIdentifier) const {
  const PhotoLibrary* open = library(false);
  return open ? open->resources(localIdentifier) : std::vector<photolib::AssetResource>();
}

std::vector<std::vector<photolib::AssetResource>> LocalSystemPhotoLibrary::resources(const QStringList& localIdentifiers) const {
  const PhotoLibrary* open = library(false);
  return open ? open->resources(localIdentifiers)
              : std::vector<std::vector<photolib::AssetResource>>(static_cast<size_t>(localIdentifiers.size()));
}

photolib::Result<QStringList> LocalSystemPhotoLibrary::performChangesAndWait(const photolib::ChangeSet& changes) {
  // The system asks before anything leaves the library, whoever requested it.
  if (!changes.deletions.isEmpty() && photolib::isGranted(authorizationStatus()) &&
      !(confirmDeletion_ && confirmDeletion_(static_cast<int>(changes.deletions.size())))) {
    return PlatformError::photos(PlatformError::UserCancelled);
  }
  PhotoLibrary* open = library(true);
  if (!open) return PlatformError::photos(PlatformError::InternalError, QStringLiteral("The library cannot be opened."));
  return open->performChangesAndWait(changes);
}

photolib::ImageResult LocalSystemPhotoLibrary::requestImage(const QString& localIdentifier, QSize targetSize,
                                                            const photolib::ImageRequestOptions& options,
                                                            std::stop_token stop) const {
  const PhotoLibrary* open = library(false);
  if (!open) {
    photolib::ImageResult result;
    result.error = PlatformError::photos(PlatformError::IdentifierNotFound);
    return result;
  }
  return open->requestImage(localIdentifier, targetSize, options, std::move(stop));
}

photolib::Result<photolib::ImageData> LocalSystemPhotoLibrary::requestImageData(const QString& localIdentifier) const {
  const PhotoLibrary* open = library(false);
  if (!open) return PlatformError::photos(PlatformError::IdentifierNotFound);
  return open->requestImageData(localIdentifier);
}

SystemPhotoLibrary& SystemPhotoLibrary::shared() {
  // Lives as long as the process, like the library it stands for; its prompt belongs to the
  // GUI thread whichever thread asked first.
  static LocalSystemPhotoLibrary* library = [] {
    auto* made = new LocalSystemPhotoLibrary(PhotoLibrary::defaultOptions());
    if (QCoreApplication::instance()) made->moveToThread(QCoreApplication::instance()->thread());
    return made;
  }();
  return *library;
}
