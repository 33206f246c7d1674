#pragma once

#include "QuickLookImage.h"

#include <QUrl>
#include <QWidget>

class GallerySymbolView;
class QLabel;
class QPushButton;
class QSlider;
class QStackedLayout;
class QuickLookVideoFrameView;
class QuickLookVideoPlayerHolder;

// Quick look's video: a file played in place with its own controls (play or pause, position,
// time) and a caption, or, when the file is offline, unreadable or cannot be decoded, a
// notice with the file's path over the still that stands in for it. A live photo's motion
// plays by itself; a video waits for its play control. Whether the file can be read is asked
// again each time the view is given a video or shown; the still arrives through the
// thumbnail loader, never read while the view is built.
class NativeVideoQuickLookPlayer : public QWidget {
  Q_OBJECT
 public:
  explicit NativeVideoQuickLookPlayer(QuickLookImage::Source stillSource = QuickLookImage::loaderSource(),
                                      QWidget* parent = nullptr);
  ~NativeVideoQuickLookPlayer() override;

  void setVideo(const QUrl& videoURL, const QUrl& stillFallbackURL, bool isLivePhoto, const QString& title);
  // Tests the file again and shows the player or the notice.
  void refresh();

  // Lays a player out and paints it once off screen, with nothing loaded: the first video
  // then finds its fonts, symbols and styles ready instead of waiting for them.
  static void warmUp();

  static QString offlineMessage(bool isLivePhoto);
  static QString undecodableMessage(bool isLivePhoto);
  static QString timeText(qint64 positionMs, qint64 durationMs);

  const QUrl& videoURL() const { return videoURL_; }
  const QString& title() const { return title_; }
  bool isLivePhoto() const { return isLivePhoto_; }
  bool isShowingFallback() const;
  QuickLookVideoPlayerHolder& holder() const { return *holder_; }
  QLabel& message() const { return *message_; }
  QLabel& pathLabel() const { return *path_; }
  QLabel& captionName() const { return *captionName_; }
  QPushButton& playButton() const { return *play_; }
  QSlider& positionSlider() const { return *slider_; }
  QLabel& timeLabel() const { return *time_; }
  // The still shown with the notice; null while it has not come (or for a plain video).
  const QImage& fallbackStill() const;
  // What the player shows: the video's frame, or its still (the poster) until the first
  // frame is decoded.
  const QImage& shownPicture() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildPlayerPage();
  QWidget* buildFallbackPage();
  void showFallback(const QString& text);
  void refreshControls();
  QCoro::Task<> loadStill(QUrl url, quint64 ticket);
  void showPoster();
  void showFrame();
  QCoro::Task<> loadPoster(QUrl url, quint64 ticket);

  QuickLookImage::Source stillSource_;
  QuickLookVideoPlayerHolder* holder_;
  QUrl videoURL_;
  QUrl stillURL_;
  bool isLivePhoto_ = false;
  QString title_;
  bool undecodable_ = false;  // the current file failed in the player
  bool retried_ = false;      // … once already
  quint64 stillTicket_ = 0;
  QUrl stillShownFor_;
  QImage poster_;
  QUrl posterFor_;
  quint64 posterTicket_ = 0;

  QStackedLayout* pages_;
  QWidget* playerPage_;
  QWidget* fallbackPage_;
  QuickLookVideoFrameView* frame_;
  QPushButton* play_;
  QSlider* slider_;
  QLabel* time_;
  GallerySymbolView* captionSymbol_;
  QLabel* captionText_;
  QLabel* captionName_;
  QWidget* caption_;
  QuickLookVideoFrameView* still_;
  GallerySymbolView* fallbackSymbol_;
  QLabel* message_;
  QLabel* path_;
};
