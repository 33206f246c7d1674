#pragma once

#include "gallery/GalleryStack.h"

#include <QObject>
#include <QSet>
#include <QUrl>

#include <vector>

#include <qcoro/qcorotask.h>

// The review deck's photo pools. The local pool is one page of the library's online files
// ("api/gallery" with online_only), pruned to what can be reached now; a failed reload keeps
// the last pool. Main thread only.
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

  explicit ReviewPoolCoordinator(QObject* parent = nullptr);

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
  // The stacks, in order, whose display file can be reached now.
  static std::vector<GalleryStack> reachable(const std::vector<GalleryStack>& stacks);

 signals:
  void onlineLocalStacksChanged();
  void applePhotoStacksChanged();
  void isLoadingLocalChanged();
  void isLoadingAppleChanged();
  void appleAuthDeniedChanged();

 private:
  void setLoadingLocal(bool loading);
  void setOnlineLocalStacks(std::vector<GalleryStack> stacks);

  SystemPhotoLibrary* library_ = nullptr;
  std::vector<GalleryStack> onlineLocalStacks_;
  std::vector<GalleryStack> applePhotoStacks_;
  bool isLoadingLocal_ = false;
  bool isLoadingApple_ = false;
  bool appleAuthDenied_ = false;
};
