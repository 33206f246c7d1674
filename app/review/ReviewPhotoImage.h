#pragma once

#include "ReviewDecodedFrame.h"
#include "ReviewMediaTarget.h"
#include "ReviewPhotoStatus.h"

#include "gallery/GalleryStack.h"

#include <QObject>
#include <QSizeF>

#include <memory>
#include <optional>
#include <stop_token>

#include <qcoro/qcorotask.h>

class ReviewMediaLoader;

// One review photo, loaded progressively for a pane: at once from whatever the review memory
// (or the thumbnail memory) holds for the stack, then sharp through the media loader. It
// never hands out a frame of another stack, and a result of a load that was superseded (the
// stack, the pane's bucket or a retry changed) is dropped. A photo that could not be read is
// tried again when the application becomes active. Views paint frameToDraw() and status().
class ReviewPhotoImage : public QObject {
  Q_OBJECT
 public:
  static inline const QString kUnreadable = QStringLiteral("无法读取该照片");
  static inline const QString kDriveOffline = QStringLiteral("外接盘未连接");
  static inline const QString kInvalidIdentifier = QStringLiteral("无效的系统相册标识");
  static inline const QString kAssetMissing = QStringLiteral("系统相册中未找到此照片");
  static inline const QString kCloudOnly = QStringLiteral("照片位于系统相册云端");
  static constexpr int kCloudPause = 75;

  ReviewPhotoImage(const GalleryStack& stack, QSizeF paneSize, qreal displayScale,
                   ReviewMediaTarget::ContentMode mode = ReviewMediaTarget::ContentMode::fill,
                   ReviewMediaLoader* loader = nullptr, QObject* parent = nullptr);
  ~ReviewPhotoImage() override;

  const GalleryStack& stack() const { return stack_; }
  void setStack(const GalleryStack& stack);
  void setPaneSize(QSizeF paneSize, qreal displayScale);
  // Whether a system-library photo kept only in the cloud may be downloaded (default yes).
  void setAllowCloudDownload(bool allow);
  bool allowsCloudDownload() const { return allowCloudDownload_; }
  // Starts the load of the current identity unless one runs or has finished.
  void load();
  void retry();

  int bucket() const;
  QSize targetPixels() const;
  // The frame to draw now: the loaded one of this stack, else memory's; never another stack's.
  std::optional<ReviewDecodedFrame> frameToDraw() const;
  const ReviewPhotoStatus& status() const { return status_; }
  // The volume's name when the photo lies on a drive that is not mounted.
  std::optional<QString> offlineVolumeName() const;

 signals:
  void changed();

 private:
  void seed();
  void setStatus(const ReviewPhotoStatus& status);
  void cancelRequest();
  // A system-library photo: full size from this machine, else a quick preview, then (when
  // allowed) the download with its progress.
  QCoro::Task<> loadFromLibrary(quint64 token, QString id, int bucket, QSize target);

  ReviewMediaLoader* loader_;
  GalleryStack stack_;
  QSizeF paneSize_;
  qreal displayScale_;
  ReviewMediaTarget::ContentMode mode_;
  std::optional<ReviewDecodedFrame> displayedFrame_;
  QString displayedStackId_;
  ReviewPhotoStatus status_;
  // Every change of identity draws a new generation; a load's result counts only while its
  // generation is the newest, and load() starts one load per generation.
  quint64 generation_ = 1;
  quint64 loadedGeneration_ = 0;
  quint64 requestId_ = 0;
  bool allowCloudDownload_ = true;
  std::shared_ptr<std::stop_source> libraryStop_;
};
