/*
 * Shows the survey pool as a grid of frame tiles, or an empty page once no frame is left. Clicks
 * go to the culling session, with the active group looked up at that moment; the widgets don't
 * change the pool or the kept set themselves. refresh() then reads the session and the store back,
 * rebuilds the tiles if the list of paths changed, and otherwise only updates their state.
 * Thumbnails come through one shared source that makes the tiles repaint when an image arrives.
 */
#include "BurstProSurveyStage.h"

#include "BurstProCullingSession.h"
#include "BurstProCullingStateMachine.h"
#include "BurstProCullingView.h"
#include "BurstProLabels.h"
#include "BurstThumbSource.h"
#include "NativeBurstsProStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSElidedLabel.h"
#include "design/DSPillButton.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The layout, the fixed tile height and imageRect() share these values; changing one in a single
// place would shift the painted image against the footer.
constexpr int kTilePadding = 9;
constexpr int kTileSpacing = 7;
constexpr int kFooterHeight = 22;

QLabel* text(const QFont& font, const DynamicColor& color, QWidget* parent) {
  return BurstProLabels::make(font, color, parent);
}

// A capsule badge painted at `x`, `y`; returns its width.
qreal paintBadge(QPainter& p, qreal x, qreal y, const QString& label, const QString& symbol, const QFont& font,
                 const QColor& fill, qreal padH, qreal padV) {
  // The width is both paddings, the text and, with a symbol, its side plus a gap of 3. The caller
  // uses the returned width to place the next badge.
  const QFontMetricsF m(font);
  const qreal symbolSide = symbol.isEmpty() ? 0 : m.height() * 0.9;
  const qreal w = padH * 2 + m.horizontalAdvance(label) + (symbol.isEmpty() ? 0 : symbolSide + 3);
  const qreal h = m.height() + padV * 2;
  const QRectF r(x, y, w, h);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, h / 2, h / 2);
  qreal tx = x + padH;
  if (!symbol.isEmpty()) {
    SymbolRegistry::paint(p, QRectF(tx, y + (h - symbolSide) / 2, symbolSide, symbolSide), symbol, Qt::white);
    tx += symbolSide + 3;
  }
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(tx, y, w, h), Qt::AlignVCenter | Qt::AlignLeft, label);
  return w;
}

}  // namespace

// The image height depends on the number of visible frames and is fixed here, so a tile can't
// adapt to another count; rebuildTiles() makes new ones instead.
BurstProSurveyStage::Tile::Tile(BurstProCullingView& view, BurstThumbSource& thumbs, const BurstFrameItem& frame,
                                int visibleCount, QWidget* parent)
    : QWidget(parent), view_(view), thumbs_(thumbs), path_(frame.filePath), imageHeight_(BurstProSurveyStage::imageHeight(visibleCount)) {
  if (const auto url = view.proStore().thumbnailUrl(frame.filePath, 900)) url_ = *url;
  setMinimumWidth(10);
  // With two frames this is 18 + 360 + 7 + 22 = 407 pixels.
  setFixedHeight(kTilePadding * 2 + imageHeight_ + kTileSpacing + kFooterHeight);

  exclude_ = new QPushButton(QStringLiteral("移出对比"), this);
  exclude_->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("xmark"), 9, Qt::white, 2)));
  exclude_->setIconSize(QSize(9, 9));
  exclude_->setFont(DS::Font::system(9.5, QFont::DemiBold));
  exclude_->setCursor(Qt::PointingHandCursor);
  exclude_->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(0,0,0,158); border: none;"
                                         " border-radius: 10px; padding: 3px 8px; }"));
  exclude_->setToolTip(QStringLiteral("从多图对比池移出并取消保留（不立即删除原文件）"));

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(kTilePadding, kTilePadding, kTilePadding, kTilePadding);
  col->setSpacing(kTileSpacing);
  // The image is painted, not a widget, so this blank space keeps the footer clear of the area
  // imageRect() describes.
  col->addSpacing(imageHeight_);
  auto* footer = new QHBoxLayout;
  footer->setSpacing(6);
  // Cut in the middle from the whole name at every width, so a wider tile shows it again.
  name_ = new DSElidedLabel(Qt::ElideMiddle, this);
  name_->setFont(DS::Font::system(11, QFont::DemiBold));
  name_->setTone(DS::System::label);
  name_->setFullText(frame.displayName());
  name_->setMinimumWidth(20);
  // Ignored keeps a long file name from dictating the tile's width; the label takes what the
  // footer has left and elides.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  score_ = text(DS::Font::system(9.5, QFont::DemiBold, DS::Font::Design::Monospaced), DS::System::secondaryLabel, this);
  const auto scoreText = frame.scoreText();
  score_->setText(scoreText.value_or(QString()));
  score_->setVisible(scoreText.has_value());
  keep_ = DSPillButton::scroll(QStringLiteral("保留"), this, 22);
  compare_ = DSPillButton::scroll(QStringLiteral("对比"), this, 22);
  compare_->setToolTip(QStringLiteral("切到双图固定参考对比并放大检查细节"));
  footer->addWidget(name_, 1);
  footer->addWidget(score_);
  footer->addSpacing(4);
  footer->addWidget(keep_);
  footer->addWidget(compare_);
  col->addLayout(footer);
  // Clicking a button must not move the keyboard focus onto it.
  for (QWidget* w : findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);

  const QString path = path_;
  connect(exclude_, &QPushButton::clicked, this, [this, &view, path] {
    // Runs at once or after the fade, so it checks that the view still exists and asks for the
    // active group then, instead of holding a group pointer since the click.
    const auto leave = [view = QPointer<BurstProCullingView>(&view), path] {
      if (!view) return;
      if (const auto* group = view->activeGroup()) view->session().excludeSurveyCandidate(path, *group);
    };
    // Without motion, or with the tile hidden, there is nothing to fade and the frame leaves
    // directly. Otherwise the button is disabled first, so a second click can't start another
    // fade.
    if (Appearance::shared().reduceMotion() || !isVisible()) {
      leave();
      return;
    }
    // The tile fades out on its spring, then leaves the pool and the others close up.
    exclude_->setEnabled(false);
    const DSAnimation spring = DSAnimation::spring(0.18, 0.85);
    auto* fade = new QGraphicsOpacityEffect(this);
    // The tile takes ownership of the effect, which fades its child buttons and labels along with
    // the painted image.
    setGraphicsEffect(fade);
    auto* out = new QPropertyAnimation(fade, "opacity", this);
    out->setDuration(spring.durationMs());
    out->setEasingCurve(spring.easing());
    out->setStartValue(1.0);
    out->setEndValue(0.0);
    connect(out, &QPropertyAnimation::finished, this, leave);
    out->start(QAbstractAnimation::DeleteWhenStopped);
  });
  connect(keep_, &QPushButton::clicked, this, [&view, path] {
    if (const auto* group = view.activeGroup()) view.session().toggleKeep(path, *group);
  });
  connect(compare_, &QPushButton::clicked, this, [&view, path] {
    const auto* group = view.activeGroup();
    if (!group) return;
    // A copy, so both session calls get the same group even if the first one changes what the
    // pointer refers to.
    const BurstSequenceGroup snapshot = *group;
    // Focus goes first, so this frame is already the focused one when the layout switches.
    view.session().focus(path, snapshot);
    view.session().setLayout(BurstProLayoutMode::compare, snapshot);
  });
  // The signal isn't matched to this tile's address; any arrival repaints it, and paintEvent()
  // looks its own image up again.
  connect(&thumbs, &BurstThumbSource::arrived, this, qOverload<>(&QWidget::update));
}

// The button is compared with the old kept_ before that is overwritten. An unchanged state returns
// early, so refresh() can call this freely without causing repaints.
void BurstProSurveyStage::Tile::setState(bool kept, bool focused, bool reference) {
  if (kept != kept_) {
    keep_->setText(kept ? QStringLiteral("取消保留") : QStringLiteral("保留"));
    keep_->setActive(kept);
  }
  if (kept == kept_ && focused == focused_ && reference == reference_) return;
  kept_ = kept;
  focused_ = focused;
  reference_ = reference;
  update();
}

// Painting and the placement of the exclude button both rely on this. A tile 300 wide with an
// image height of 235 gives x 9, y 9, 282 by 235.
QRectF BurstProSurveyStage::Tile::imageRect() const {
  return QRectF(kTilePadding, kTilePadding, width() - 2 * kTilePadding, imageHeight_);
}

void BurstProSurveyStage::Tile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The exclude button lies over the image and belongs to no layout, so it is placed by hand, 8
  // pixels in from the top right corner. With the image's right edge at 291 and a button 80 wide,
  // x is 203.
  const QSize s = exclude_->sizeHint();
  const QRectF image = imageRect();
  exclude_->setGeometry(int(image.right() - 8 - s.width()), int(image.top() + 8), s.width(), s.height());
}

void BurstProSurveyStage::Tile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the antialiased card edge inside the widget.
  const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  DSSurface::scrollCard(13).paint(p, bounds);

  const QRectF image = imageRect();
  QPainterPath clip;
  clip.addRoundedRect(image, 10, 10);
  // The saved state confines the rounded clip to the image; the badges and the outline below are
  // drawn without it.
  p.save();
  p.setClipPath(clip);
  p.fillRect(image, DS::Color::subtleFill.current());
  const QImage thumb = thumbs_.image(url_);
  if (!thumb.isNull()) {
    // Frames not kept are dimmed, which sets the kept ones apart at a glance.
    p.setOpacity(kept_ ? 1.0 : 0.78);
    // Aspect fill.
    const QSizeF scaled = QSizeF(thumb.size()).scaled(image.size(), Qt::KeepAspectRatioByExpanding);
    // The scaled image is centred and the clip cuts what sticks out. A 900 by 600 thumbnail in a
    // 282 by 235 area becomes 352.5 by 235, losing 35.25 pixels on the left and right.
    const QRectF target(image.center().x() - scaled.width() / 2, image.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, thumb);
    p.setOpacity(1);
  } else {
    SymbolRegistry::paint(p, QRectF(image.center() - QPointF(14, 14), QSizeF(28, 28)), QStringLiteral("photo"),
                          DS::System::tertiaryLabel.current());
  }
  p.restore();

  qreal x = image.left() + 8;
  const qreal y = image.top() + 8;
  // The reference badge moves x past itself plus a gap of 6, so a frame that is also kept shows
  // both badges side by side.
  if (reference_) {
    x += paintBadge(p, x, y, QStringLiteral("参考"), QString(), DS::Font::system(9, QFont::Bold),
                    DS::Color::accent.current(), 6, 2) + 6;
  }
  if (kept_) {
    QColor fill = DS::Color::success.current();
    fill.setAlphaF(0.92);
    paintBadge(p, x, y, QStringLiteral("已保留"), QStringLiteral("checkmark.circle.fill"),
               DS::Font::system(9.5, QFont::Bold), fill, 7, 2.5);
  }

  // Focus wins over kept for the outline; a focused, kept tile still shows its kept state through
  // the badge and the full opacity.
  if (focused_) {
    DSSurface::strokeInside(p, bounds, 13, DS::Color::accent.current(), 1.8);
  } else if (kept_) {
    QColor c = DS::Color::success.current();
    c.setAlphaF(0.5);
    DSSurface::strokeInside(p, bounds, 13, c, 0.9);
  } else {
    DSSurface::strokeInside(p, bounds, 13, DS::Color::hairline.current(), 0.9);
  }
}

void BurstProSurveyStage::Tile::mouseReleaseEvent(QMouseEvent* event) {
  // Dragging out of the tile before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    if (const auto* group = view_.activeGroup()) view_.session().focus(path_, *group);
  }
  QWidget::mouseReleaseEvent(event);
}

BurstProSurveyStage::BurstProSurveyStage(BurstProCullingView& view, ThumbnailLoader* loader, QWidget* parent)
    : QWidget(parent), view_(view), thumbs_(new BurstThumbSource(loader, this)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 10, 0, 0);
  col->setSpacing(10);
  auto* headerRow = new QHBoxLayout;
  headerRow->setContentsMargins(16, 0, 16, 0);
  headerRow->setSpacing(10);
  header_ = text(DS::Font::system(11), DS::System::secondaryLabel, this);
  reset_ = DSPillButton::scroll(QStringLiteral("重置候选池 (最多 6 张)"), this, 24);
  clearKeep_ = DSPillButton::scroll(QStringLiteral("清空保留 (允许 0 张)"), this, 24);
  headerRow->addWidget(header_);
  headerRow->addStretch();
  headerRow->addWidget(reset_);
  headerRow->addWidget(clearKeep_);
  col->addLayout(headerRow);

  // The order of adding sets the page numbers: the grid is 0 and the empty page 1, as refresh()
  // and isShowingEmptyState() expect.
  body_ = new QStackedWidget(this);
  scroll_ = new QScrollArea(body_);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_ = new QWidget;
  grid_->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);
  gridLayout_ = new QGridLayout(grid_);
  gridLayout_->setContentsMargins(16, 0, 16, 12);
  gridLayout_->setSpacing(10);
  // At most two rows of tiles; the rest of the height stays below them.
  gridLayout_->setRowStretch(2, 1);
  // The scroll area takes ownership of grid_, created without a parent. Its layout has to be in
  // place before this call.
  scroll_->setWidget(grid_);
  body_->addWidget(scroll_);

  auto* empty = new QWidget(body_);
  auto* emptyCol = new QVBoxLayout(empty);
  emptyCol->setSpacing(12);
  emptyCol->addStretch();
  auto* icon = new QLabel(empty);
  icon->setAlignment(Qt::AlignCenter);
  // The colour is baked into the pixmap, so it has to be rendered again when the appearance
  // switches.
  BurstProLabels::follow(icon, [icon] {
    icon->setPixmap(SymbolRegistry::pixmap(QStringLiteral("checkmark.rectangle.stack"), 30,
                                           DS::System::secondaryLabel.current(), icon->devicePixelRatioF()));
  });
  emptyCol->addWidget(icon);
  emptyTitle_ = text(DS::Font::sectionTitle(), DS::System::label, empty);
  emptyTitle_->setAlignment(Qt::AlignCenter);
  emptyCol->addWidget(emptyTitle_);
  auto* caption = text(DS::Font::caption(), DS::System::secondaryLabel, empty);
  caption->setText(QStringLiteral("可撤销上一步、重置候选池，或点击右上角「清理整组…」将未保留照片移入系统回收站。"));
  caption->setAlignment(Qt::AlignCenter);
  caption->setWordWrap(true);
  emptyCol->addWidget(caption);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch();
  emptyReset_ = DSPillButton::scroll(QStringLiteral("重置候选池"), empty, 28);
  emptyUndo_ = DSPillButton::primary(QStringLiteral("撤销上一步"), empty, 28);
  buttons->addWidget(emptyReset_);
  buttons->addWidget(emptyUndo_);
  buttons->addStretch();
  emptyCol->addLayout(buttons);
  emptyCol->addStretch();
  body_->addWidget(empty);
  col->addWidget(body_, 1);

  // Shared by the header's reset button and the one on the empty page; without an active group it
  // does nothing.
  const auto reset = [this] {
    if (const auto* group = view_.activeGroup()) view_.session().resetSurveyPool(*group);
  };
  connect(reset_, &QPushButton::clicked, this, reset);
  connect(emptyReset_, &QPushButton::clicked, this, reset);
  connect(clearKeep_, &QPushButton::clicked, this, [this] {
    if (const auto* group = view_.activeGroup()) view_.session().clearAllKeep(*group);
  });
  connect(emptyUndo_, &QPushButton::clicked, this, [this] {
    if (const auto* group = view_.activeGroup()) view_.session().undo(*group);
  });
  // Has to come after the widgets above are built, as findChildren() sees only those that exist.
  // Tiles are created later and do the same for their own children.
  for (QWidget* w : findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
}

// The result follows the order of the survey paths, not the group's, and skips paths the group
// doesn't hold: paths c, a, x over frames a, b, c give c, a. The pointers lead into group.frames,
// so they are good only while that list stays unchanged.
QList<const BurstFrameItem*> BurstProSurveyStage::surveyFrames(const BurstSequenceGroup& group,
                                                               const QStringList& surveyPaths) {
  QList<const BurstFrameItem*> out;
  for (const QString& path : surveyPaths) {
    for (const auto& f : group.frames) {
      if (f.filePath == path) {
        out << &f;
        break;
      }
    }
  }
  return out;
}

// Fewer frames get taller images: up to 2 give 360, 3 or 4 give 235, and 5 or more give 195.
int BurstProSurveyStage::imageHeight(int visibleCount) { return visibleCount <= 2 ? 360 : visibleCount <= 4 ? 235 : 195; }

QString BurstProSurveyStage::headerText() const { return header_->text(); }

bool BurstProSurveyStage::isShowingEmptyState() const { return body_->currentIndex() == 1; }

QString BurstProSurveyStage::emptyTitle() const { return emptyTitle_->text(); }

// Brings the stage in line with the session and the store. Without an active group it returns
// early and leaves the last content standing.
void BurstProSurveyStage::refresh() {
  const BurstSequenceGroup* group = view_.activeGroup();
  if (!group) return;
  BurstProCullingSession& session = view_.session();
  const QList<const BurstFrameItem*> frames = surveyFrames(*group, session.surveyPaths());
  const QSet<QString> kept = view_.proStore().keptPaths(*group);
  header_->setText(QStringLiteral("多图淘汰（当前对比 %1 张）· 「移出对比」仅取消保留，不立即删除磁盘文件").arg(frames.size()));
  clearKeep_->setEnabled(!kept.isEmpty());

  QStringList paths;
  for (const auto* f : frames) paths << f->filePath;
  // The comparison includes the order, so a reordered pool is rebuilt too. When only kept, focus
  // or reference changed, the widgets stay and setState() is enough.
  if (paths != tilePaths_) rebuildTiles(frames);
  for (Tile* tile : tiles_) {
    tile->setState(kept.contains(tile->path()), session.focusedPath() == tile->path(),
                   session.referencePath() == tile->path());
  }
  // The title of the empty page is set even while the grid shows, so it is right as soon as the
  // page turns.
  body_->setCurrentIndex(frames.isEmpty() ? 1 : 0);
  emptyTitle_->setText(QStringLiteral("当前对比池已全部移出（已保留 %1 张）").arg(kept.size()));
  emptyUndo_->setVisible(session.canUndo());
}

void BurstProSurveyStage::rebuildTiles(const QList<const BurstFrameItem*>& frames) {
  for (Tile* tile : tiles_) {
    gridLayout_->removeWidget(tile);
    tile->hide();
    // Deferred deletion, so a rebuild reached from a tile's own click handler doesn't destroy the
    // object that is still running it.
    tile->deleteLater();
  }
  tiles_.clear();
  tilePaths_.clear();
  // Uses the old column count and must precede its update. Going from 3 columns to 2 would
  // otherwise leave an empty third column still claiming its share of the width.
  for (int c = 0; c < columns_; ++c) gridLayout_->setColumnStretch(c, 0);
  columns_ = BurstProCullingStateMachine::adaptiveSurveyColumns(int(frames.size()));
  QSet<QUrl> urls;
  for (int i = 0; i < frames.size(); ++i) {
    auto* tile = new Tile(view_, *thumbs_, *frames[i], int(frames.size()), grid_);
    // Fills row by row: with 3 columns, index 4 lands in row 1, column 1. The lower bound of 1
    // prevents a division by zero.
    gridLayout_->addWidget(tile, i / std::max(1, columns_), i % std::max(1, columns_));
    tiles_ << tile;
    tilePaths_ << frames[i]->filePath;
    // The size must equal the one the Tile constructor asks for; with another, the set could miss
    // the addresses the tiles paint from.
    if (const auto url = view_.proStore().thumbnailUrl(frames[i]->filePath, 900)) urls.insert(*url);
  }
  for (int c = 0; c < columns_; ++c) gridLayout_->setColumnStretch(c, 1);
  // Comes after the loop, when the set covers the whole new pool; it tells the shared source which
  // thumbnails are still wanted.
  thumbs_->keepOnly(urls);
}
