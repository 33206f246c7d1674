#pragma once

#include "gallery/GalleryStack.h"

#include "photolib/Asset.h"

#include <QObject>
#include <QSet>
#include <QUrl>

#include <vector>

#include <qcoro/qcorotask.h>

// What the system photo library made of a change: done, or refused with the reason to show.
struct ReviewLibraryChange {
  bool done = false;
  QString reason;
  int count = 0;  // the assets the change reached; those gone from the library already are not counted
};

// The review deck's photo pools. The local pool is one page of the library's online files
// ("api/gallery" with online_only), pruned to what can be reached now; a failed reload keeps
// the last pool. The other is the system photo library's newest 1500 images, read off the
// GUI thread once access is granted; its favourites, exports for sharing and deletions go
// through that library. Main thread only.
class SystemPhotoLibrary;

class ReviewPoolCoordinator : public QObject {
  Q_OBJECT
  Q_PROPERTY(std::vector<GalleryStack> onlineLocalStacks READ onlineLocalStacks NOTIFY onlineLocalStacksChanged)
  Q_PROPERTY(std::vector<GalleryStack> applePhotoStacks READ applePhotoStacks NOTIFY applePhotoStacksChanged)
  Q_PROPERTY(bool isLoadingLocal READ isLoadingLocal NOTIFY isLoadingLocalChanged)
  Q_PROPERTY(bool isLoadingApple READ isLoadingApple NOTIFY isLoadingAppleChanged)
  Q_PROPERTY(bool appleAuthDenied READ appleAuthDenied NOTIFY appleAuthDeniedChanged)

 public:
  static constexpr int kLocalPoolLimit = 1200;
  static constexpr std::chrono::seconds kLocalTimeout{15};
  static constexpr int kApplePoolLimit = 1500;
  static inline const QString kCameraName = QStringLiteral("系统相册");

  explicit ReviewPoolCoordinator(QObject* parent = nullptr);
  ~ReviewPoolCoordinator() override;

  // The system photo library the second pool reads; the program's own unless a test sets one.
  SystemPhotoLibrary& library() const;
  void setLibrary(SystemPhotoLibrary* library) { library_ = library; }

  const std::vector<GalleryStack>& onlineLocalStacks() const { return onlineLocalStacks_; }
  const std::vector<GalleryStack>& applePhotoStacks() const { return applePhotoStacks_; }
  bool isLoadingLocal() const { return isLoadingLocal_; }
  bool isLoadingApple() const { return isLoadingApple_; }
  bool appleAuthDenied() const { return appleAuthDenied_; }

  // Reloads the local pool; a call while one runs does nothing.
  QCoro::Task<> refreshOnlineLocalPool(QUrl baseUrl);
  // Drops the stacks that cannot be reached now, without a request.
  void evictUnmountedLocalStacks();
  // Drops the stacks whose files left the library (moved to the Trash), without a request.
  void forgetLocalStacks(const QSet<QString>& stackIds);
  // The stacks, in order, whose display file can be reached now.
  static std::vector<GalleryStack> reachable(const std::vector<GalleryStack>& stacks);

  // Loads the system library's pool unless it is loaded (force: again); without access the
  // pool empties and appleAuthDenied is set. A call while one runs does nothing.
  QCoro::Task<> loadApplePhotosIfNeeded(bool force);
  bool didLoadAppleOnce() const { return didLoadAppleOnce_; }
  const QSet<QString>& appleFavoriteIDs() const { return appleFavoriteIDs_; }
  bool isAppleFavorite(const GalleryStack& stack) const;
  // Flips the asset's favourite mark in the library.
  QCoro::Task<ReviewLibraryChange> toggleAppleFavorite(GalleryStack stack);
  // Moves the stacks' assets to the library's "Recently Deleted" and drops them from the pool,
  // with those that had left the library already.
  QCoro::Task<ReviewLibraryChange> deleteApplePhotos(std::vector<GalleryStack> stacks);
  // A file to share: a local photo's own file while it exists; a library photo's original
  // bytes written to a private folder removed when the coordinator goes. Empty: none.
  QCoro::Task<QString> exportShareableFile(GalleryStack stack);
  QString shareFolder() const;
  // The pool's record of one asset at its position in the fetch (0 is the newest).
  static GalleryStack stackFor(const photolib::Asset& asset, int position);

 signals:
  void onlineLocalStacksChanged();
  void applePhotoStacksChanged();
  void isLoadingLocalChanged();
  void isLoadingAppleChanged();
  void appleAuthDeniedChanged();

 private:
  void setLoadingLocal(bool loading);
  void setOnlineLocalStacks(std::vector<GalleryStack> stacks);
  void setLoadingApple(bool loading);

  SystemPhotoLibrary* library_ = nullptr;
  std::vector<GalleryStack> onlineLocalStacks_;
  std::vector<GalleryStack> applePhotoStacks_;
  bool isLoadingLocal_ = false;
  bool isLoadingApple_ = false;
  bool appleAuthDenied_ = false;
  bool didLoadAppleOnce_ = false;
  QSet<QString> appleFavoriteIDs_;
  QString shareFolder_;
};
