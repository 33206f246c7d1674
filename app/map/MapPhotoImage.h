#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class ThumbnailLoader;

// A map photo's thumbnail in a rounded frame the caller sizes: at once from the loader's memory
// when it is there, else after a load (a file up to four times, 2 s apart; a photo library item
// once), with a placeholder meanwhile. A new path never goes on showing the previous photo: its
// image is dropped unless the new one is in memory. When the program becomes active again, a view
// still without an image tries again.
class MapPhotoImage : public QWidget {
  Q_OBJECT
 public:
  enum class ContentMode { fit, fill };
  static constexpr int kAttempts = 4;
  static constexpr int kRetryPauseMs = 2000;

  // size: the nominal size in points, which sets the pixels asked for (twice it, at least 240).
  MapPhotoImage(const QString& path, double size, ContentMode mode = ContentMode::fill, QWidget* parent = nullptr,
                ThumbnailLoader* loader = nullptr);
  ~MapPhotoImage() override;

  QString path() const { return path_; }
  void setPath(const QString& path);
  const QImage& image() const { return image_; }
  bool showsPlaceholder() const { return image_.isNull(); }
  int attempts() const { return attempts_; }
  // The placeholder symbol's font size: a fifth of the size, at most 20.
  double placeholderFontSize() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  ThumbnailLoader& loader() const;
  QImage cachedImage() const;
  void startLoad();
  QCoro::Task<> load(quint64 ticket);

  QString path_;
  double size_;
  ContentMode mode_;
  ThumbnailLoader* loader_;
  QImage image_;
  quint64 ticket_ = 0;
  int attempts_ = 0;
};
