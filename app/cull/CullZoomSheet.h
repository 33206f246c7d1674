#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QSize>

#include <optional>

#include <qcoro/qcorotask.h>

class CullPixelCanvas;
class NativeCullStore;
struct CullViewSlots;
class QPushButton;

// The modal sheet in which the current photo is inspected at 1:1 against its original file.
// It asks the service for the original (8 s idle time-out); when that fails in any way it
// shows the service's 2600-pixel preview instead, marked "缓存预览" and "非原图". It follows
// the store's current photo and loads again when that changes; a load that a newer one
// replaced writes nothing. Closing (the button or Esc) clears the store's showZoom.
class CullZoomSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kTimeout{8000};
  static constexpr qint64 kPreviewSize = 2600;
  static inline const QString kBothFailed = QStringLiteral("原图和缓存预览都读取失败。");
  static inline const QString kNoPhoto = QStringLiteral("没有可检查的照片");

  explicit CullZoomSheet(NativeCullStore& store, QWidget* parent = nullptr);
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
  const QImage& image() const { return image_; }
  QSize imagePixelSize() const { return pixelSize_; }
  CullPixelCanvas* canvas() const { return canvas_; }
  // The path of the photo the last load was for.
  const std::optional<QString>& loadedPath() const { return loadedPath_; }

  QCoro::Task<> load();

 signals:
  // A load reached its end state (shown, preview, failed or no photo).
  void loadFinished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void done(int result) override;

 private:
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
  std::optional<QString> failure_;
  bool usedPreview_ = false;
  std::optional<QString> loadedPath_;
  bool started_ = false;
  quint64 generation_ = 0;
};
