#pragma once

#include "photolibrary/SystemPhotoLibrary.h"

#include "photolib/PhotoLibrary.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>

class PhotoAccessPrompt;

// The system photo library of this platform (photolib), opened on first use: reads of a
// library that does not exist yet find nothing, the first write makes it. Asking for access
// shows PhotoAccessPrompt once however many callers wait; without a screen to show it on
// (offscreen tests) the answer is "not determined" at once.
class LocalSystemPhotoLibrary final : public QObject, public SystemPhotoLibrary {
  Q_OBJECT
 public:
  // Confirms deleting that many assets; may be called on any thread.
  using DeletionConfirmer = std::function<bool(int count)>;

  explicit LocalSystemPhotoLibrary(photolib::PhotoLibrary::Options options, QObject* parent = nullptr);
  ~LocalSystemPhotoLibrary() override;

  const photolib::PhotoLibrary::Options& options() const { return options_; }
  // The default asks with PhotoDeletionPrompt on the GUI thread.
  void setDeletionConfirmer(DeletionConfirmer confirmer);
  // The prompt on screen, if any.
  PhotoAccessPrompt* prompt() const;

  photolib::AuthorizationStatus authorizationStatus() const override;
  QCoro::Task<photolib::AuthorizationStatus> requestAuthorization() override;
  std::vector<photolib::Asset> fetchAssets(const photolib::FetchOptions& options) const override;
  std::vector<photolib::Asset> fetchAssets(const QStringList& localIdentifiers) const override;
  std::vector<photolib::AssetResource> resources(const QString& localIdentifier) const override;
  std::vector<std::vector<photolib::AssetResource>> resources(const QStringList& localIdentifiers) const override;
  photolib::Result<QStringList> performChangesAndWait(const photolib::ChangeSet& changes) override;
  photolib::ImageResult requestImage(const QString& localIdentifier, QSize targetSize,
                                     const photolib::ImageRequestOptions& options, std::stop_token stop) const override;
  photolib::Result<photolib::ImageData> requestImageData(const QString& localIdentifier) const override;

 private:
  // Null while there is no library (and create is false) or it cannot be opened.
  photolib::PhotoLibrary* library(bool create) const;

  photolib::PhotoLibrary::Options options_;
  mutable std::mutex mutex_;
  mutable std::unique_ptr<photolib::PhotoLibrary> library_;
  DeletionConfirmer confirmDeletion_;
  QPointer<PhotoAccessPrompt> prompt_;
};
