#pragma once

#include "CullSpinnerTick.h"

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class NativeCullStore;

// One photo of the cull views as the service's thumbnail at a requested size, through the
// program-wide loader: a faint placeholder while it loads, a warning symbol when there is
// nothing to show. Only a new path reloads; a late answer for an older path is dropped.
class CullPhotoImage : public QWidget {
  Q_OBJECT
 public:
  enum class ContentMode { fit, fill };

  CullPhotoImage(const NativeCullStore& store, std::optional<QString> path, int size,
                 ContentMode mode = ContentMode::fit, QWidget* parent = nullptr);

  void setPath(std::optional<QString> path);
  // A new size or mode alone keeps the image shown.
  void setRequestSize(int size) { size_ = size; }
  void setContentMode(ContentMode mode);
  // Scales the drawn image about its centre (the hover zoom of cards).
  void setZoom(qreal zoom);
  // Clips what it draws to a rounded rectangle of this radius.
  void setCornerRadius(qreal radius);

  const std::optional<QString>& path() const { return path_; }
  const QImage& image() const { return image_; }
  bool failed() const { return failed_; }
  bool isLoading() const { return !failed_ && image_.isNull(); }

  // The drawing shared by every cull surface: the faint placeholder, then the image, the
  // warning symbol once a load gave nothing, else the spinner with spoke `spinnerLead` the
  // brightest (the painting view turns it, CullSpinnerTick).
  static void paint(QPainter& painter, const QRectF& rect, const QImage& image, bool failed, ContentMode mode,
                    qreal zoom = 1, int spinnerLead = 0);
  // The placeholder fill alone, for surfaces that place the image themselves.
  static QColor placeholder(bool dark);
  // The spinner or the warning symbol centred in `rect`, as paint() draws them.
  static void paintState(QPainter& painter, const QRectF& rect, bool failed, int spinnerLead, bool dark);
  // Whether the spinner turns now (tests).
  bool isSpinning() const { return tick_.isRunning(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void load();
  QCoro::Task<> fetch(QUrl url, quint64 generation);

  const NativeCullStore& store_;
  std::optional<QString> path_;
  int size_;
  ContentMode mode_;
  qreal zoom_ = 1;
  qreal cornerRadius_ = 0;
  QImage image_;
  bool failed_ = false;
  bool started_ = false;        // a load ran for the current path
  quint64 generation_ = 0;      // the newest load
  CullSpinnerTick tick_{this};
};

// A capture time for display: "未知时间" when empty; a date and a time apart ("2024:06:01
// 08:30") give the date with hyphens and the time as it is; any other form unchanged.
QString cullTimeText(const QString& captureTime);
