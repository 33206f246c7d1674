#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

// One thumbnail from the program-wide loader, without chrome: a plain fill while it loads,
// the image (filling the frame its owner gives and clips), or a "photo" symbol when none
// comes. An image already in the loader's memory shows at once. After the address changes
// the old image stays until the new load ends; a superseded load never paints.
class NativeAsyncThumb : public QWidget {
  Q_OBJECT
 public:
  explicit NativeAsyncThumb(QUrl url = {}, QWidget* parent = nullptr);

  void setUrl(const QUrl& url);
  // Clips the tile to a rounded rectangle of this radius (0: square corners).
  void setCornerRadius(qreal radius);
  const QUrl& url() const { return url_; }
  const QImage& image() const { return image_; }
  bool failed() const { return failed_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> load(QUrl url, quint64 generation);

  QUrl url_;
  QImage image_;
  bool failed_ = false;
  qreal cornerRadius_ = 0;
  quint64 generation_ = 0;
};
