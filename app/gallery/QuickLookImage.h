#pragma once

#include <QImage>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class DSActivitySpinner;

// One photo inside quick look: the quick small image first, then the large one, over black;
// a spinner while nothing has come, a notice when nothing can come. A new photo keeps the
// last image on screen until its own first image arrives.
class QuickLookImage : public QWidget {
  Q_OBJECT
 public:
  // Where images come from; the program's thumbnail loader unless a test gives another.
  using Source = std::function<QCoro::Task<QImage>(QUrl)>;
  static Source loaderSource();

  explicit QuickLookImage(Source source = loaderSource(), QWidget* parent = nullptr);

  // Starts loading `fallbackUrl`, then `url`; the same main address again does nothing.
  void setUrls(const QUrl& url, const QUrl& fallbackUrl);

  const QImage& image() const { return image_; }
  bool failed() const { return failed_; }
  bool isLoading() const { return image_.isNull() && !failed_; }
  const QUrl& url() const { return url_; }

 signals:
  void stateChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> load(QUrl url, QUrl fallbackUrl, quint64 ticket);
  void setImage(const QImage& image, bool animated);
  void placeSpinner();

  Source source_;
  QUrl url_;
  QUrl fallbackUrl_;
  bool started_ = false;
  quint64 ticket_ = 0;
  QImage image_;
  QImage leaving_;  // the image fading out under a new one
  bool failed_ = false;
  QVariantAnimation fade_;
  DSActivitySpinner* spinner_;
};
