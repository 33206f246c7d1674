#pragma once

#include "photolibrary/SystemPhotoLibrary.h"

#include "photolib/PhotoLibrary.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>

class PhotoAccessPrompt;
class PhotoAccessPromptGate;
class PhotoAccessWatcher;

// The system photo library of this platform (photolib), opened on first use: reads of a
// library that does not exist yet find nothing, the first write makes it. Asking for access
// shows PhotoAccessPrompt once however many callers wait, modal to the gate's window, and only
// while the gate does not hold it back; an answer given anywhere else meanwhile (the privacy
// settings, another program) answers the callers and closes the prompt. Without a screen to
// show it on (offscreen tests) the answer is "not determined" at once.
class LocalSystemPhotoLibrary final : public QObject, public SystemPhotoLibrary {
  Q_OBJECT
 public:
  // Confirms deleting that many assets; may be called on any thread.
  using DeletionConfirmer = std::function<bool(int count)>;

  // The gate is the program's own unless one is given.
  explicit LocalSystemPhotoLibrary(photolib::PhotoLibrary::Options options, PhotoAccessPromptGate* gate = nullptr,
                                   QObject* parent = nullptr);
  ~LocalSystemPhotoLibrary() override;

  const photolib::PhotoLibrary::Options& options() const { return options_; }
  // The default asks with PhotoDeletionPrompt on the GUI thread.
  void setDeletionConfirmer(DeletionConfirmer confirmer);
  // The prompt on screen, if any.
  PhotoAccessPrompt* prompt() const;

  photolib::AuthorizationStatus authorizationStatus() const override;
  QCoro::Task<photolib::AuthorizationStatus> requestAuthorization() override;
  // Whether a request waits for its answer (the prompt is up or held back).
  bool isAsking() const { return asking_; }
  std::vector<photolib::Asset> fetchAssets(const photolib::FetchOptions& options) const override;
  std::vector<photolib::Asset> fetchAssets(const QStringList& localIdentifiers) const override;
  std::vector<photolib::AssetResource> resources(const QString& localIdentifier) const override;
  std::vector<std::vector<photolib::AssetResource>> resources(const QStringList& localIdentifiers) const override;
  photolib::Result<QStringList> performChangesAndWait(const photolib::ChangeSet& changes) override;
  photolib::ImageResult requestImage(const QString& localIdentifier, QSize targetSize,
                                     const photolib::ImageRequestOptions& options, std::stop_token stop) const override;
  photolib::Result<photolib::ImageData> requestImageData(const QString& localIdentifier) const override;

 signals:
  // The answer every waiting request gets: the user's, one given elsewhere, or "not
  // determined" when the prompt was closed without one.
  void accessAnswered(photolib::AuthorizationStatus status);

 private:
  // Null while there is no library (and create is false) or it cannot be opened.
  photolib::PhotoLibrary* library(bool create) const;
  // Shows the prompt for the waiting requests when the gate lets it.
  void askIfDue();
  void accessChanged(photolib::AuthorizationStatus status);
  void settle(photolib::AuthorizationStatus status);

  photolib::PhotoLibrary::Options options_;
  mutable std::mutex mutex_;
  mutable std::unique_ptr<photolib::PhotoLibrary> library_;
  DeletionConfirmer confirmDeletion_;
  PhotoAccessPromptGate* gate_;
  QPointer<PhotoAccessPrompt> prompt_;
  PhotoAccessWatcher* watcher_ = nullptr;  // made by the first request, on the GUI thread
  bool asking_ = false;
};
