#include "NativeVideoQuickLookPlayer.h"

#include "GallerySymbolView.h"
#include "GalleryWidgetStyle.h"
#include "QuickLookVideoFrameView.h"
#include "QuickLookVideoPlayerHolder.h"

#include "design/DSInk.h"
#include "design/DS.h"
#include "design/SymbolRegistry.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QString clock(qint64 ms) {
  const qint64 s = std::max<qint64>(0, ms / 1000);
  if (s >= 3600) return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
  return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

bool readableFile(const QString& path) {
  const QFileInfo info(path);
  return !path.isEmpty() && info.isFile() && info.isReadable();
}
}  // namespace

QString NativeVideoQuickLookPlayer::offlineMessage(bool isLivePhoto) {
  return isLivePhoto ? QStringLiteral("实况配对视频当前离线或不可读，仅保留静态预览")
                     : QStringLiteral("原视频文件当前离线或无读取权限，无法播放");
}

QString NativeVideoQuickLookPlayer::undecodableMessage(bool isLivePhoto) {
  return isLivePhoto ? QStringLiteral("实况配对视频无法解码，仅保留静态预览")
                     : QStringLiteral("原视频文件已损坏或编码不受支持，无法播放");
}

QString NativeVideoQuickLookPlayer::timeText(qint64 positionMs, qint64 durationMs) {
  return clock(positionMs) + QStringLiteral(" / ") + clock(durationMs);
}

NativeVideoQuickLookPlayer::NativeVideoQuickLookPlayer(QuickLookImage::Source stillSource, QWidget* parent)
    : QWidget(parent), stillSource_(std::move(stillSource)), holder_(new QuickLookVideoPlayerHolder(this)),
      pages_(new QStackedLayout(this)) {
  playerPage_ = buildPlayerPage();
  fallbackPage_ = buildFallbackPage();
  pages_->addWidget(playerPage_);
  pages_->addWidget(fallbackPage_);
  connect(holder_, &QuickLookVideoPlayerHolder::frameChanged, this, &NativeVideoQuickLookPlayer::showFrame);
  connect(holder_, &QuickLookVideoPlayerHolder::stateChanged, this, &NativeVideoQuickLookPlayer::refreshControls);
  connect(holder_, &QuickLookVideoPlayerHolder::failed, this, [this] {
    if (undecodable_) return;
    // The player's video surface gives up when the window is busy as it starts; a second
    // try tells that apart from a file that cannot be played.
    if (!retried_) {
      retried_ = true;
      // Outside the player's own error signal: a source set again inside it is not reported on.
      QTimer::singleShot(0, this, [this] {
        holder_->stop();
        refresh();
      });
      return;
    }
    undecodable_ = true;
    refresh();
  });
}

NativeVideoQuickLookPlayer::~NativeVideoQuickLookPlayer() = default;

void NativeVideoQuickLookPlayer::warmUp() {
  NativeVideoQuickLookPlayer view([](QUrl) -> QCoro::Task<QImage> { co_return QImage(); });
  view.resize(900, 600);
  QImage canvas(view.size(), QImage::Format_ARGB32_Premultiplied);
  // Any readable file shows the player's page; a view that is not shown never loads it.
  view.setVideo(QUrl::fromLocalFile(QCoreApplication::applicationFilePath()), {}, false, {});
  view.render(&canvas);
  view.showFallback(offlineMessage(false));
  view.render(&canvas);
}

QWidget* NativeVideoQuickLookPlayer::buildPlayerPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 10);
  column->setSpacing(10);
  frame_ = new QuickLookVideoFrameView;
  column->addWidget(frame_, 1);
  connect(frame_, &QuickLookVideoFrameView::clicked, holder_, &QuickLookVideoPlayerHolder::togglePlay);

  auto* controls = new QHBoxLayout;
  controls->setContentsMargins(12, 0, 12, 0);
  controls->setSpacing(10);
  play_ = new QPushButton;
  play_->setObjectName(QStringLiteral("quickLook.play"));
  play_->setFocusPolicy(Qt::NoFocus);
  play_->setFlat(true);
  play_->setFixedSize(26, 26);
  connect(play_, &QPushButton::clicked, holder_, &QuickLookVideoPlayerHolder::togglePlay);
  slider_ = new QSlider(Qt::Horizontal);
  slider_->setFocusPolicy(Qt::NoFocus);
  slider_->setRange(0, 0);
  connect(slider_, &QSlider::sliderMoved, holder_, [this](int ms) { holder_->seek(ms); });
  time_ = new QLabel;
  time_->setFont(DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced));
  controls->addWidget(play_);
  controls->addWidget(slider_, 1);
  controls->addWidget(time_);
  column->addLayout(controls);

  caption_ = new QWidget;
  caption_->setObjectName(QStringLiteral("caption"));
  auto* row = new QHBoxLayout(caption_);
  row->setContentsMargins(12, 5, 12, 5);
  row->setSpacing(8);
  captionSymbol_ = new GallerySymbolView(QStringLiteral("video"), 11, DS::System::secondaryLabel, QSize(14, 14));
  captionText_ = new QLabel;
  captionText_->setFont(DS::Font::system(11, QFont::DemiBold));
  auto* dot = new QLabel(QStringLiteral("·"));
  dot->setFont(DS::Font::system(11));
  GalleryWidgetStyle::setTextColor(dot, DS::System::tertiaryLabel);
  captionName_ = new QLabel;
  captionName_->setFont(DS::Font::system(11, QFont::Normal, DS::Font::Design::Monospaced));
  for (QWidget* w : {static_cast<QWidget*>(captionSymbol_), static_cast<QWidget*>(captionText_),
                     static_cast<QWidget*>(dot), static_cast<QWidget*>(captionName_)})
    row->addWidget(w);
  auto* captionRow = new QHBoxLayout;
  captionRow->addStretch(1);
  captionRow->addWidget(caption_);
  captionRow->addStretch(1);
  column->addLayout(captionRow);
  return page;
}

QWidget* NativeVideoQuickLookPlayer::buildFallbackPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  still_ = new QuickLookVideoFrameView;
  column->addWidget(still_, 1);
  fallbackSymbol_ = new GallerySymbolView(QStringLiteral("video.slash"), 40, DS::System::secondaryLabel, QSize(56, 56));
  column->addStretch(1);
  column->addWidget(fallbackSymbol_, 0, Qt::AlignHCenter);
  message_ = new QLabel;
  message_->setObjectName(QStringLiteral("quickLook.videoMessage"));
  message_->setFont(DS::Font::system(12.5, QFont::Medium));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  column->addWidget(message_);
  path_ = new QLabel;
  path_->setObjectName(QStringLiteral("quickLook.videoPath"));
  path_->setFont(DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced));
  path_->setAlignment(Qt::AlignCenter);
  path_->setWordWrap(true);
  path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(path_);
  column->addStretch(1);
  return page;
}

void NativeVideoQuickLookPlayer::setVideo(const QUrl& videoURL, const QUrl& stillFallbackURL, bool isLivePhoto,
                                          const QString& title) {
  if (videoURL != videoURL_) {
    undecodable_ = false;
    retried_ = false;
  }
  videoURL_ = videoURL;
  stillURL_ = stillFallbackURL;
  isLivePhoto_ = isLivePhoto;
  title_ = title;
  refresh();
}

bool NativeVideoQuickLookPlayer::isShowingFallback() const { return pages_->currentWidget() == fallbackPage_; }

const QImage& NativeVideoQuickLookPlayer::fallbackStill() const { return still_->image(); }

const QImage& NativeVideoQuickLookPlayer::shownPicture() const { return frame_->image(); }

void NativeVideoQuickLookPlayer::showFrame() { frame_->setImage(holder_->frame().isNull() ? poster_ : holder_->frame()); }

// The still (the grid's thumbnail of a video, a live photo's picture) stands in at once while
// the first frame is decoded: from the loader's memory when the grid holds it.
void NativeVideoQuickLookPlayer::showPoster() {
  if (stillURL_ == posterFor_) return;
  posterFor_ = stillURL_;
  poster_ = stillURL_.isEmpty() ? QImage() : ThumbnailLoader::syncCachedImage(stillURL_);
  if (poster_.isNull() && !stillURL_.isEmpty()) loadPoster(stillURL_, ++posterTicket_);
}

QCoro::Task<> NativeVideoQuickLookPlayer::loadPoster(QUrl url, quint64 ticket) {
  QPointer<NativeVideoQuickLookPlayer> self(this);
  const QImage image = co_await stillSource_(url);
  if (!self || ticket != posterTicket_ || posterFor_ != url || image.isNull()) co_return;
  poster_ = image;
  showFrame();
}

void NativeVideoQuickLookPlayer::refresh() {
  const QString path = videoURL_.toLocalFile();
  if (undecodable_ || !readableFile(path)) {
    showFallback(undecodable_ ? undecodableMessage(isLivePhoto_) : offlineMessage(isLivePhoto_));
    return;
  }
  pages_->setCurrentWidget(playerPage_);
  captionSymbol_->setSymbol(isLivePhoto_ ? QStringLiteral("livephoto") : QStringLiteral("video"));
  captionText_->setText(isLivePhoto_ ? QStringLiteral("已配对实况视频预览") : QStringLiteral("本地视频播放"));
  const QString name = QFileInfo(path).fileName();
  captionName_->setText(QFontMetrics(captionName_->font()).elidedText(name, Qt::ElideMiddle, 360));
  captionName_->setToolTip(path);
  for (QLabel* l : {captionText_, captionName_}) GalleryWidgetStyle::setTextColor(l, DS::System::secondaryLabel);
  showPoster();
  if (isVisible()) holder_->load(videoURL_, isLivePhoto_);
  showFrame();
  refreshControls();
}

void NativeVideoQuickLookPlayer::showFallback(const QString& text) {
  holder_->stop();
  pages_->setCurrentWidget(fallbackPage_);
  message_->setText(text);
  GalleryWidgetStyle::setTextColor(message_, DS::System::label);
  path_->setText(videoURL_.toLocalFile());
  GalleryWidgetStyle::setTextColor(path_, DS::System::secondaryLabel);
  fallbackSymbol_->setSymbol(isLivePhoto_ ? QStringLiteral("livephoto.slash") : QStringLiteral("video.slash"));
  // Only a live photo has a still of its own to fall back on.
  const QUrl still = isLivePhoto_ ? stillURL_ : QUrl();
  if (still != stillShownFor_) {
    stillShownFor_ = still;
    still_->setImage(QImage());
    if (!still.isEmpty()) {
      if (const QImage cached = ThumbnailLoader::syncCachedImage(still); !cached.isNull()) {
        still_->setImage(cached);
      } else {
        loadStill(still, ++stillTicket_);
      }
    }
  }
  const bool hasStill = !still_->image().isNull();
  still_->setVisible(hasStill);
  fallbackSymbol_->setVisible(!hasStill);
}

QCoro::Task<> NativeVideoQuickLookPlayer::loadStill(QUrl url, quint64 ticket) {
  QPointer<NativeVideoQuickLookPlayer> self(this);
  const QImage image = co_await stillSource_(url);
  if (!self || ticket != stillTicket_ || stillShownFor_ != url || image.isNull()) co_return;
  still_->setImage(image);
  still_->setVisible(true);
  fallbackSymbol_->setVisible(false);
}

void NativeVideoQuickLookPlayer::refreshControls() {
  const bool playing = holder_->isPlaying();
  const QString symbol = playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
  play_->setIcon(QIcon(SymbolRegistry::pixmap(symbol, 14, DS::System::label.current(), 2)));
  play_->setToolTip(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
  const qint64 duration = holder_->duration();
  const qint64 position = holder_->position();
  DSInk::set(slider_, DS::Color::accent, QPalette::Highlight);  // the played part, in either appearance
  if (!slider_->isSliderDown()) {
    slider_->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
    slider_->setValue(int(std::min<qint64>(position, INT_MAX)));
  }
  time_->setText(timeText(position, duration));
  GalleryWidgetStyle::setTextColor(time_, DS::System::secondaryLabel);
}

void NativeVideoQuickLookPlayer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

void NativeVideoQuickLookPlayer::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  holder_->stop();
}

void NativeVideoQuickLookPlayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  holder_->setFrameBound(size() * devicePixelRatio());
}

void NativeVideoQuickLookPlayer::paintEvent(QPaintEvent*) {
  if (isShowingFallback() || !caption_->isVisible()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(caption_->mapTo(this, QPoint(0, 0)), QSizeF(caption_->size()));
  p.setPen(Qt::NoPen);
  p.setBrush(DS::System::ultraThinMaterial.current());
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}
