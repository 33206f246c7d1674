#include "NativeQuickLookOverlay.h"

#include "GalleryWidgetStyle.h"
#include "InputRest.h"
#include "NativeGalleryStore.h"
#include "NativeVideoQuickLookPlayer.h"
#include "QuickLookInfoPopover.h"
#include "QuickLookPanelLayout.h"
#include "QuickLookVideoPlayerHolder.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSShadowCache.h"
#include "design/SymbolRegistry.h"
#include "platform/DesktopApplications.h"
#include "platform/MediaDecoderPreload.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr qreal kRadius = 12;
// The panel's wide shadow: its blur and how far down it falls.
constexpr qreal kShadowBlur = 40;
constexpr int kShadowDrop = 22;
constexpr int kEntranceMs = 320;
constexpr int kBackdropScale = 10;  // the snapshot is blurred at a tenth of its size

using GalleryWidgetStyle::rgba;

QColor primary(qreal alpha) {
  QColor c = Appearance::shared().isDark() ? QColor(Qt::white) : QColor(Qt::black);
  c.setAlphaF(alpha);
  return c;
}

QPushButton* iconButton(const QString& symbol, qreal symbolSide, const QString& help, bool circleFill) {
  auto* b = new QPushButton;
  b->setFocusPolicy(Qt::NoFocus);
  b->setFixedSize(22, 22);
  b->setIcon(QIcon(SymbolRegistry::pixmap(symbol, symbolSide, DS::System::secondaryLabel.current(), 2)));
  b->setIconSize(QSize(int(symbolSide) + 1, int(symbolSide) + 1));
  b->setToolTip(help);
  b->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 11px; background: %1; }"
                                  "QPushButton:hover { background: %2; }")
                       .arg(rgba(primary(circleFill ? 0.075 : 0)), rgba(primary(0.1))));
  return b;
}

// Set only when it differs: a style sheet set again, even an equal one, polishes the widget
// anew and lays its row out again, which stepping through photos would do on every step.
void setStyleSheetOnce(QWidget* w, const QString& css) {
  if (w->styleSheet() != css) w->setStyleSheet(css);
}

void styleCapsule(QWidget* w, const QColor& fg, const QColor& bg, int height, int padH) {
  w->setFixedHeight(height);
  setStyleSheetOnce(w, QStringLiteral("%1 { color: %2; background: %3; border: none; border-radius: %4px; padding: 0 %5px; }")
                           .arg(QString::fromLatin1(w->metaObject()->className()), rgba(fg), rgba(bg))
                           .arg(height / 2)
                           .arg(padH));
}

// Likewise for a button's symbol: a new icon re-lays the button out.
void setSymbolOnce(QPushButton* b, const QString& symbol, qreal side, const QColor& color) {
  const QString key = QStringLiteral("%1|%2").arg(symbol).arg(color.rgba(), 0, 16);
  if (b->property("symbolKey").toString() == key) return;
  b->setProperty("symbolKey", key);
  b->setIcon(QIcon(SymbolRegistry::pixmap(symbol, side, color, 2)));
}

QColor withAlpha(QColor c, qreal alpha) {
  c.setAlphaF(alpha);
  return c;
}
}  // namespace

void NativeQuickLookOverlay::install(GalleryPhotoSurfaces& surfaces) {
  surfaces.quickLook = [](NativeGalleryStore& store, const GalleryPhotoSurfaces::QuickLookActions& actions) {
    auto* overlay = new NativeQuickLookOverlay(store, actions);
    return GalleryPhotoSurfaces::QuickLookView{overlay, [overlay](const GalleryStack& s) { overlay->showStack(s); }};
  };
  // Loading GStreamer's plug-ins, libav's decoders above all, costs the first video several
  // hundred milliseconds: done at launch on a thread of its own.
  MediaDecoderPreload::start();
  // Building the player and starting its pipeline cost the first video more; paid here, when
  // nothing waits for it. It holds the main thread for a moment, so it waits for the user's
  // hands to rest.
  InputRest::runOnce(std::chrono::milliseconds(kWarmUpDelayMs), std::chrono::milliseconds(kWarmUpRestMs), [] {
    QuickLookVideoPlayerHolder::warmUp();
    NativeVideoQuickLookPlayer::warmUp();
  });
}

QImage NativeQuickLookOverlay::backdropFrom(const QImage& window) {
  if (window.isNull()) return {};
  const QSize small = (window.size() / kBackdropScale).expandedTo(QSize(1, 1));
  // Down and up twice with smoothing: a soft blur at a small cost.
  QImage blurred = window.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .scaled(small * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // A dark heads-up material in both appearances.
  QPainter p(&blurred);
  p.fillRect(blurred.rect(), QColor(18, 18, 20, 150));
  return blurred;
}

NativeQuickLookOverlay::NativeQuickLookOverlay(NativeGalleryStore& store, GalleryPhotoSurfaces::QuickLookActions actions,
                                               QuickLookImage::Source source, QWidget* parent)
    : QWidget(parent), store_(store), actions_(std::move(actions)), source_(std::move(source)) {
  setObjectName(QStringLiteral("quickLook.overlay"));
  setFocusPolicy(Qt::NoFocus);
  // It covers the window with paint of its own: what changes beneath it (the grid's selection
  // animating at each step, thumbnails arriving) is then neither painted nor paints it again.
  setAttribute(Qt::WA_OpaquePaintEvent);
  buildPanel();
  entrance_.setStartValue(0.0);
  entrance_.setEndValue(1.0);
  entrance_.setDuration(kEntranceMs);
  entrance_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&entrance_, &QVariantAnimation::valueChanged, this, [this] { layoutPanel(); });
  for (auto signal : {&NativeGalleryStore::isBatchSelectingChanged, &NativeGalleryStore::selectedIDsChanged})
    connect(&store_, signal, this, &NativeQuickLookOverlay::refreshToolbar);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] {
    refreshToolbar();
    update();
  });
  aheadTimer_ = new QTimer(this);
  aheadTimer_->setSingleShot(true);
  aheadTimer_->setInterval(kOpenAheadDelayMs);
  connect(aheadTimer_, &QTimer::timeout, this, &NativeQuickLookOverlay::openVideoAhead);
}

NativeQuickLookOverlay::~NativeQuickLookOverlay() {
  if (popover_) popover_->deleteLater();
  // Let go of the file opened ahead, unless a newer quick look has asked for another.
  if (!videoAhead_.isEmpty() && QuickLookVideoPlayerHolder::openedAhead() == videoAhead_)
    QuickLookVideoPlayerHolder::openAhead(QUrl());
}

void NativeQuickLookOverlay::buildPanel() {
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("quickLook.panel"));
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* toolbar = new QWidget;
  toolbar->setFixedHeight(int(QuickLookPanelLayout::kToolbarHeight));
  auto* row = new QHBoxLayout(toolbar);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(8);
  close_ = iconButton(QStringLiteral("xmark"), 10, QStringLiteral("关闭快速查看（空格 / Esc）"), true);
  info_ = iconButton(QStringLiteral("info.circle"), 11.5, QStringLiteral("文件信息"), false);
  row->addWidget(close_);
  row->addWidget(info_);

  auto* titleGroup = new QHBoxLayout;
  titleGroup->setSpacing(6);
  title_ = new QLabel;
  title_->setFont(DS::Font::system(12, QFont::DemiBold));
  // As wide as the name where the row has room, down to 40 where it has not; the badges
  // follow the name, not the far end of the row.
  title_->setMinimumWidth(40);
  raw_ = new QLabel(QStringLiteral("RAW"));
  raw_->setFont(DS::Font::system(8, QFont::Bold, DS::Font::Design::Monospaced));
  video_ = new QLabel;
  video_->setFont(DS::Font::system(8.5, QFont::Bold, DS::Font::Design::Monospaced));
  live_ = new QPushButton;
  live_->setFocusPolicy(Qt::NoFocus);
  live_->setFont(DS::Font::system(9.5, QFont::DemiBold));
  live_->setToolTip(QStringLiteral("在静态原图与已配对实况视频之间切换"));
  titleGroup->addWidget(title_);
  titleGroup->addWidget(raw_);
  titleGroup->addWidget(video_);
  titleGroup->addWidget(live_);
  titleGroup->addStretch(1);
  row->addLayout(titleGroup, 1);
  row->addSpacing(8);

  batch_ = new QPushButton;
  batch_->setFocusPolicy(Qt::NoFocus);
  batch_->setFont(DS::Font::system(10, QFont::Medium));
  open_ = new QPushButton(QStringLiteral("通过“图像查看器”打开"));
  open_->setFocusPolicy(Qt::NoFocus);
  open_->setFont(DS::Font::system(10, QFont::Medium));
  open_->setToolTip(QStringLiteral("用系统的图像查看器打开这张照片"));
  reveal_ = iconButton(QStringLiteral("folder"), 11.5, QStringLiteral("在文件管理器中显示"), false);
  row->addWidget(batch_);
  row->addWidget(open_);
  row->addWidget(reveal_);
  column->addWidget(toolbar);

  auto* hairline = new QWidget;
  hairline->setObjectName(QStringLiteral("hairline"));
  hairline->setFixedHeight(1);
  column->addWidget(hairline);

  auto* content = new QWidget;
  content_ = new QStackedLayout(content);
  image_ = new QuickLookImage(source_);
  player_ = new NativeVideoQuickLookPlayer(source_);
  content_->addWidget(image_);
  content_->addWidget(player_);
  column->addWidget(content, 1);

  connect(close_, &QPushButton::clicked, this, [this] {
    if (actions_.close) actions_.close();
  });
  connect(info_, &QPushButton::clicked, this, &NativeQuickLookOverlay::toggleInfo);
  connect(live_, &QPushButton::clicked, this, [this] {
    playingLiveVideo_ = !playingLiveVideo_;
    refreshToolbar();
    refreshContent();
  });
  connect(batch_, &QPushButton::clicked, this, [this] {
    if (hasStack_) store_.toggleSelection(stack_.stackId);
  });
  connect(open_, &QPushButton::clicked, this, [this] {
    if (actions_.openInViewer) actions_.openInViewer();
  });
  connect(reveal_, &QPushButton::clicked, this, [this] {
    if (actions_.reveal) actions_.reveal();
  });
}

void NativeQuickLookOverlay::setBackdrop(const QImage& window) {
  backdrop_ = backdropFrom(window);
  scaledBackdrop_ = QPixmap();
  update();
}

bool NativeQuickLookOverlay::event(QEvent* event) {
  // Placed in its host before the host shows: the window behind it is still unobstructed.
  if (event->type() == QEvent::ParentChange && parentWidget() && !parentWidget()->isVisible()) {
    if (QWidget* window = parentWidget()->parentWidget(); window && window->isVisible())
      setBackdrop(window->grab().toImage());
  }
  return QWidget::event(event);
}

void NativeQuickLookOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (Appearance::shared().reduceMotion()) return;
  entrance_.start();
}

void NativeQuickLookOverlay::showStack(const GalleryStack& stack) {
  const bool changed = !hasStack_ || stack.stackId != stack_.stackId;
  stack_ = stack;
  hasStack_ = true;
  // A new stack starts on its still; an open information popup follows it.
  if (changed) playingLiveVideo_ = false;
  refreshToolbar();
  refreshContent();
  layoutPanel();
  if (popover_ && popover_->isVisible()) popover_->setStack(stack_);
  if (changed) {
    preloadNeighbors();
    // Not at every step of a held arrow key: once the steps rest.
    aheadTimer_->start();
  }
}

bool NativeQuickLookOverlay::opensVideoAheadSoon() const { return aheadTimer_->isActive(); }

bool NativeQuickLookOverlay::isShowingVideo() const { return content_->currentWidget() == player_; }

void NativeQuickLookOverlay::refreshToolbar() {
  if (!hasStack_) return;
  const QString name = stack_.fileName();
  title_->setToolTip(name);
  GalleryWidgetStyle::setTextColor(title_, DS::System::label);
  title_->setText(name);
  // The row settles its widths after this pass; the name is fitted to the room it got then.
  QMetaObject::invokeMethod(this, &NativeQuickLookOverlay::elideTitle, Qt::QueuedConnection);

  const QColor orange = DS::System::orange.current();
  styleCapsule(raw_, orange, withAlpha(orange, 0.11), 14, 5);
  raw_->setVisible(stack_.hasRaw);

  const QColor accent = DS::Color::accent.current();
  const bool isVideo = stack_.displayPhoto.isVideo();
  video_->setText(QStringLiteral("▶ ") + stack_.displayPhoto.durationText().value_or(QStringLiteral("视频")));
  styleCapsule(video_, accent, withAlpha(accent, 0.12), 15, 6);
  video_->setVisible(isVideo);

  const bool live = !isVideo && stack_.hasLivePhoto();
  live_->setVisible(live);
  live_->setText(playingLiveVideo_ ? QStringLiteral("静态原图") : QStringLiteral("播放实况"));
  const QColor liveFg = playingLiveVideo_ ? QColor(Qt::white) : accent;
  setSymbolOnce(live_, playingLiveVideo_ ? QStringLiteral("photo") : QStringLiteral("livephoto"), 10, liveFg);
  styleCapsule(live_, liveFg, playingLiveVideo_ ? accent : withAlpha(accent, 0.12), 18, 7);

  const bool batch = store_.isBatchSelecting();
  batch_->setVisible(batch);
  if (batch) {
    const bool selected = store_.selectedIDs().contains(stack_.stackId);
    const QColor fg = selected ? accent : DS::System::secondaryLabel.current();
    setSymbolOnce(batch_, selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 10.5, fg);
    batch_->setText(selected ? QStringLiteral("已选 ") + QLocale().toString(qint64(store_.selectedIDs().size()))
                             : QStringLiteral("选择"));
    batch_->setToolTip(selected ? QStringLiteral("从批量选择中移除当前照片（S）")
                                : QStringLiteral("把当前照片加入批量选择（S）"));
    styleCapsule(batch_, fg, selected ? withAlpha(accent, 0.13) : primary(0.06), 22, 8);
  }
  open_->setText(openButtonText(stack_));
  open_->setToolTip(isVideo ? QStringLiteral("用桌面默认的播放器打开这个视频") : QStringLiteral("用系统的图像查看器打开这张照片"));
  styleCapsule(open_, DS::System::label.current(), primary(0.065), 22, 9);
  open_->setVisible(QuickLookPanelLayout::isWide(panelRest().width()));
}

// Middle truncation at whatever width the row leaves.
void NativeQuickLookOverlay::elideTitle() {
  if (!hasStack_) return;
  title_->setText(QFontMetrics(title_->font()).elidedText(stack_.fileName(), Qt::ElideMiddle, std::max(40, title_->width())));
}

void NativeQuickLookOverlay::refreshContent() {
  if (!hasStack_) return;
  const GalleryPhoto& photo = stack_.displayPhoto;
  const QString name = stack_.fileName();
  if (photo.isVideo()) {
    player_->setVideo(QUrl::fromLocalFile(photo.filePath), store_.thumbnailURL(photo.filePath, kFallbackSize), false,
                      name);
    content_->setCurrentWidget(player_);
    return;
  }
  if (playingLiveVideo_ && stack_.hasLivePhoto() && stack_.livePhotoVideoPath) {
    QUrl still = store_.thumbnailURL(photo.filePath, kMainSize);
    if (still.isEmpty()) still = store_.thumbnailURL(photo.filePath, kFallbackSize);
    player_->setVideo(QUrl::fromLocalFile(*stack_.livePhotoVideoPath), still, true, name);
    content_->setCurrentWidget(player_);
    return;
  }
  content_->setCurrentWidget(image_);
  image_->setUrls(store_.thumbnailURL(photo.filePath, kMainSize), store_.thumbnailURL(photo.filePath, kFallbackSize));
}

void NativeQuickLookOverlay::preloadNeighbors() {
  preloaded_.clear();
  const std::vector<GalleryStack>& stacks = store_.stacks();
  const auto found = std::find_if(stacks.begin(), stacks.end(),
                                  [&](const GalleryStack& s) { return s.stackId == stack_.stackId; });
  if (found == stacks.end()) return;
  const qsizetype index = found - stacks.begin();
  for (const int offset : {-1, 1}) {
    const qsizetype n = index + offset;
    if (n < 0 || n >= qsizetype(stacks.size())) continue;
    const QUrl url = store_.thumbnailURL(stacks[size_t(n)].filePath(), kMainSize);
    if (url.isEmpty()) continue;
    preloaded_ << url;
    // Not kept: the loader's caches and shared loads make the next step's image immediate.
    [](QuickLookImage::Source source, QUrl u) -> QCoro::Task<> { co_await source(u); }(source_, url);
  }
}

// While a photo is shown, the video next to it (the next one first) waits paused on its first
// frame in the shared player; a video or live motion on screen has the player to itself.
void NativeQuickLookOverlay::openVideoAhead() {
  QUrl ahead;
  const std::vector<GalleryStack>& stacks = store_.stacks();
  const auto found = std::find_if(stacks.begin(), stacks.end(),
                                  [&](const GalleryStack& s) { return s.stackId == stack_.stackId; });
  if (found != stacks.end() && !isShowingVideo()) {
    const qsizetype index = found - stacks.begin();
    for (const int offset : {1, -1}) {
      const qsizetype n = index + offset;
      if (n < 0 || n >= qsizetype(stacks.size())) continue;
      const GalleryPhoto& photo = stacks[size_t(n)].displayPhoto;
      if (!photo.isVideo() || !QFileInfo(photo.filePath).isReadable()) continue;
      ahead = QUrl::fromLocalFile(photo.filePath);
      break;
    }
  }
  videoAhead_ = ahead;
  QuickLookVideoPlayerHolder::openAhead(ahead);
}

void NativeQuickLookOverlay::toggleInfo() {
  if (popover_ && popover_->isVisible()) {
    popover_->hide();
    return;
  }
  if (!popover_) popover_ = new QuickLookInfoPopover(this);
  popover_->setStack(stack_);
  const QPoint below = info_->mapToGlobal(QPoint(info_->width() / 2, info_->height() + 4));
  popover_->move(below - QPoint(28, 0));
  popover_->show();
}

QRectF NativeQuickLookOverlay::panelRest() const {
  const QSizeF size = QuickLookPanelLayout::panelSize(QSizeF(this->size()), stack_.displayPhoto.width,
                                                      stack_.displayPhoto.height);
  return {(width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()};
}

void NativeQuickLookOverlay::layoutPanel() {
  const QRectF rest = panelRest();
  const qreal t = entrance_.state() == QAbstractAnimation::Running ? entrance_.currentValue().toReal() : 1.0;
  const qreal scale = 0.965 + 0.035 * t;
  const QSizeF size = rest.size() * scale;
  const QRectF now(rest.center() - QPointF(size.width() / 2, size.height() / 2), size);
  const QRect before = panel_->geometry();
  panel_->setGeometry(now.toAlignedRect());
  if (panel_->size() != maskedSize_) {
    maskedSize_ = panel_->size();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(panel_->rect()), kRadius, kRadius);
    panel_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
  }
  const bool wide = QuickLookPanelLayout::isWide(rest.width());
  if (open_->isVisible() != wide && hasStack_) open_->setVisible(wide);
  // The panel's old and new place with their shadows; the rest of the backdrop stays.
  const int reach = int(std::ceil(DSShadowCache::extent(kShadowBlur))) + 1;
  const QMargins shadow(reach, reach, reach, reach + kShadowDrop);
  if (before != panel_->geometry()) update(QRegion(before + shadow) | QRegion(panel_->geometry() + shadow));
}

void NativeQuickLookOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPanel();
  refreshToolbar();
}

void NativeQuickLookOverlay::mousePressEvent(QMouseEvent* event) {
  if (!panel_->geometry().contains(event->position().toPoint()) && actions_.close) {
    actions_.close();
    return;
  }
  QWidget::mousePressEvent(event);
}

void NativeQuickLookOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Scaled up once per size: smoothing the small snapshot over the whole window on every
  // paint would cost each step through the photos several milliseconds.
  if (scaledBackdrop_.size() != size() * devicePixelRatio()) {
    scaledBackdrop_ = QPixmap(size() * devicePixelRatio());
    scaledBackdrop_.setDevicePixelRatio(devicePixelRatio());
    scaledBackdrop_.fill(QColor(18, 18, 20));
    QPainter b(&scaledBackdrop_);
    b.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!backdrop_.isNull()) b.drawImage(QRectF(rect()), backdrop_);
    b.fillRect(rect(), QColor(0, 0, 0, int(0.18 * 255)));
  }
  p.drawPixmap(0, 0, scaledBackdrop_);

  const QRectF r = QRectF(panel_->geometry());
  {
    // Blurred once at the resting size and scaled to the panel as it grows in: blurring
    // anew at every size of the entrance kept the main thread from the video's first frame.
    // Unsmoothed: a blur scaled by a few percent looks the same, and smoothing a picture the
    // size of the window would cost each frame more than blurring saved.
    const QRectF rest = panelRest();
    p.save();
    if (!rest.isEmpty() && rest.size() != r.size()) {
      p.setRenderHint(QPainter::SmoothPixmapTransform, false);
      p.translate(r.center());
      p.scale(r.width() / rest.width(), r.height() / rest.height());
      p.translate(-rest.center());
    }
    const QRectF shape = rest.isEmpty() ? r : rest;
    DSShadowCache::paint(p, shape, kRadius, kShadowBlur, QPointF(0, kShadowDrop), QColor(0, 0, 0, int(0.38 * 255)));
    DSShadowCache::paint(p, shape, kRadius, 7, QPointF(0, 2), QColor(0, 0, 0, int(0.14 * 255)));
    p.restore();
  }
  QPainterPath shape;
  shape.addRoundedRect(r, kRadius, kRadius);
  const bool dark = Appearance::shared().isDark();
  p.fillPath(shape, dark ? QColor(38, 38, 42, 245) : QColor(246, 245, 243, 245));
  p.setPen(QPen(QColor(255, 255, 255, int(0.16 * 255)), 1));
  p.drawPath(shape);
  if (const QWidget* hairline = panel_->findChild<QWidget*>(QStringLiteral("hairline")))
    p.fillRect(QRectF(hairline->mapTo(this, QPoint(0, 0)), QSizeF(hairline->size())), primary(0.075));
}

QString NativeQuickLookOverlay::openButtonText(const GalleryStack& stack) {
  if (!stack.displayPhoto.isVideo()) return QStringLiteral("通过“图像查看器”打开");
  // A video opens in the desktop's own player, as the file manager would open it.
  const auto player = DesktopApplications::defaultFor(stack.filePath());
  return player ? QStringLiteral("通过“%1”打开").arg(player->name) : QStringLiteral("通过默认播放器打开");
}
