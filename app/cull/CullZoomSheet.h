#pragma once

#include "CullSpinnerTick.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QSize>

#include <atomic>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class CullPixelCanvas;
class NativeCullStore;
struct CullViewSlots;
class QPushButton;

// The modal sheet in which the current photo is inspected at 1:1 against its original file.
// A JPEG the app may read itself comes from disk: the part in view at 100 % decodes first and
// shows sharp over the loupe's 2600-pixel preview scaled up, then the whole original replaces
// both for panning. Anything else it asks the service for (8 s idle time-out). When the
// original fails in any way it shows the service's 2600-pixel preview instead, marked
// "缓存预览" and "非原图". It follows the store's current photo and loads again when that
// changes; a load that a newer one replaced writes nothing. Closing (the button or Esc)
// clears the store's showZoom.
class CullZoomSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kTimeout{8000};
  static constexpr qint64 kPreviewSize = 2600;
  static inline const QString kBothFailed = QStringLiteral("原图和缓存预览都读取失败。");
  static inline const QString kNoPhoto = QStringLiteral("没有可检查的照片");

  explicit CullZoomSheet(NativeCullStore& store, QWidget* parent = nullptr);
  ~CullZoomSheet() override;
  // Puts this view in the cull page's slot.
  static void registerSlot(CullViewSlots& registry);
  // Opens a sheet over `parent` each time the store's showZoom turns on; the page root's
  // one line for this sheet.
  static void presentOnRequest(NativeCullStore& store, QWidget* parent);

  // The bitmap size read from the bytes' header, without decoding; none when unreadable.
  static std::optional<QSize> pixelSize(const QByteArray& bytes);

  bool loading() const { return loading_; }
  const std::optional<QString>& failure() const { return failure_; }
  bool usedPreview() const { return usedPreview_; }
  // The loading view's spinner turns while the photo is read.
  bool isSpinning() const { return spinTick_.isRunning(); }
  const QImage& image() const { return image_; }
  QSize imagePixelSize() const { return pixelSize_; }
  CullPixelCanvas* canvas() const { return canvas_; }
  // The path of the photo the last load was for.
  const std::optional<QString>& loadedPath() const { return loadedPath_; }

  QCoro::Task<> load();
  // Device pixels decoded around the view for the first sharp part, each side.
  static constexpr int kRegionMargin = 128;

 signals:
  // A load reached its end state (shown, preview, failed or no photo).
  void loadFinished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void done(int result) override;

 private:
  enum class DiskOutcome { shown, failed, stale };
  // Only the newest load may write the sheet: a replaced one stops at its next step.
  static bool replaced(const QPointer<CullZoomSheet>& self, quint64 generation);
  QCoro::Task<DiskOutcome> loadFromDisk(QString file, QString path, quint64 generation);
  void photoMaybeChanged();
  void showState();
  QRectF canvasArea() const;

  QPointer<NativeCullStore> store_;
  CullPixelCanvas* canvas_ = nullptr;
  QPushButton* revealButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QImage image_;
  QSize pixelSize_;
  bool loading_ = true;
  CullSpinnerTick spinTick_{this};
  std::optional<QString> failure_;
  bool usedPreview_ = false;
  std::optional<QString> loadedPath_;
  bool started_ = false;
  quint64 generation_ = 0;
  // The newest generation, for decodes queued on other threads: a replaced one never starts.
  std::shared_ptr<std::atomic<quint64>> latest_ = std::make_shared<std::atomic<quint64>>(0);
};
