/*
 * Draws one frame of a burst as a card with its thumbnail, name, score and badges, and turns mouse
 * and menu input into callbacks. configure fills the tile and starts a thumbnail load when the
 * cache has none; prepareForReuse empties it for another frame. A generation count and a token of
 * group, file and URL tie each load to the content it was started for. The rectangle helpers serve
 * both painting and hit testing, so what is drawn and what reacts stay in step.
 */
#include "BurstPhotoTileView.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/SymbolRegistry.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

QColor rgba(float r, float g, float b, float a) { return QColor::fromRgbF(r, g, b, a); }
QFont nameFont() { return DS::Font::system(10.5, QFont::DemiBold); }
QFont scoreFont() { return DS::Font::system(9.5, QFont::DemiBold, DS::Font::Design::Monospaced); }
QFont recFont() { return DS::Font::system(9, QFont::Bold); }
QFont moreFont() { return DS::Font::system(9.5, QFont::Bold); }

QString moreText(int count) { return QStringLiteral("+%1 张 · 展开").arg(count); }

}  // namespace

BurstPhotoTileView::BurstPhotoTileView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::NoFocus);
  DSAccessibleItems::install();
}

const QString BurstPhotoTileView::kHelp = QStringLiteral("单击打开动作面板，点右上角勾选保留，双击或按空格预览");

std::optional<DSAccessibleItem> BurstPhotoTileView::accessibleSelf() const {
  DSAccessibleItem self;
  self.key = frame_ ? frame_->filePath : QString();
  self.name = frame_ ? frame_->displayName() : QString();
  self.description = kHelp;
  self.value = kept_ ? QStringLiteral("已保留") : QStringLiteral("未保留");
  self.rect = rect();
  // The action may be called after the tile is gone, hence the guarded pointer. The cast is needed
  // because this method is const and openActionPanel is not.
  self.press = [tile = QPointer<BurstPhotoTileView>(const_cast<BurstPhotoTileView*>(this))] {
    if (tile) tile->openActionPanel();
  };
  return self;
}

QRectF BurstPhotoTileView::thumbRect() const {
  // A margin of 7 on each side, with 18 for the name line and 6 for the gap above it: a 200 by 180
  // tile gives a thumbnail of 186 by 142. Neither side falls below 48, even if the tile is
  // smaller.
  return {7, 7, std::max(width() - 14.0, 48.0), std::max(height() - 14.0 - 18 - 6, 48.0)};
}

QRectF BurstPhotoTileView::checkRect() const {
  const QRectF t = thumbRect();
  // 26 wide and 6 in from the right edge of the thumbnail, hence 32.
  return {t.right() - 32, t.top() + 6, 26, 26};
}

QRectF BurstPhotoTileView::moreBadgeRect() const {
  const QRectF t = thumbRect();
  // Measured with the font that paints it, so the pill and its click area grow with the count; 16
  // leaves 8 on each side of the text.
  const qreal w = std::ceil(QFontMetricsF(moreFont()).horizontalAdvance(moreText(moreCount_))) + 16;
  return {t.right() - 6 - w, t.bottom() - 6 - 20, w, 20};
}

void BurstPhotoTileView::configure(const QString& groupID, const BurstFrameItem& frame, const QUrl& thumbURL, bool kept,
                                   bool focused, int moreCountBadge) {
  groupID_ = groupID;
  frame_ = frame;
  kept_ = kept;
  focused_ = focused;
  moreCount_ = moreCountBadge;

  const QString token = groupID + QLatin1Char('|') + frame.filePath + QLatin1Char('|') + thumbURL.toString();
  // The same content keeps its image or its running load and only repaints. When an earlier load
  // ended with a null image, the test fails and the load is tried again.
  if (token == token_ && (!image_.isNull() || loading_ || thumbURL.isEmpty())) {
    update();
    return;
  }
  // Makes a load still running for the former content drop its result.
  ++generation_;
  token_ = token;
  hovered_ = false;
  loading_ = false;
  image_ = QImage();
  if (!thumbURL.isEmpty()) {
    // A cached image is shown in the first paint, without passing through the placeholder.
    const QImage cached = ThumbnailLoader::syncCachedImage(thumbURL);
    if (!cached.isNull()) {
      image_ = cached;
    } else {
      startLoad(thumbURL);
    }
  }
  update();
}

void BurstPhotoTileView::startLoad(const QUrl& url) {
  loading_ = true;
  QPointer<BurstPhotoTileView> self(this);
  // Everything is passed as a parameter and nothing captured: the coroutine keeps copies of its
  // parameters across co_await, while the lambda object, and any captures with it, is gone once
  // this statement ends.
  [](QPointer<BurstPhotoTileView> self, QUrl url, quint64 generation, QString token) -> QCoro::Task<> {
    const QImage image = co_await ThumbnailLoader::shared().image(url);
    // The tile may have been deleted, emptied or given another frame during the wait. Leaving
    // before loading_ is touched keeps the state of a newer load intact.
    if (!self || self->generation_ != generation || self->token_ != token) co_return;
    self->loading_ = false;
    self->image_ = image;
    self->update();
  }(self, url, generation_, token_);
}

void BurstPhotoTileView::setVisualState(bool kept, bool focused) {
  if (kept == kept_ && focused == focused_) return;
  kept_ = kept;
  focused_ = focused;
  update();
}

void BurstPhotoTileView::prepareForReuse() {
  // Without this step a load begun for the old frame could put its image into the emptied tile.
  ++generation_;
  loading_ = false;
  groupID_.clear();
  token_.clear();
  frame_.reset();
  hovered_ = focused_ = kept_ = false;
  moreCount_ = 0;
  image_ = QImage();
}

QRect BurstPhotoTileView::screenRect() const {
  if (!window()) return {};
  return QRect(mapToGlobal(QPoint(0, 0)), size());
}

void BurstPhotoTileView::openActionPanel() {
  if (frame_ && !groupID_.isEmpty() && onClick) onClick(groupID_, *frame_, screenRect());
}

void BurstPhotoTileView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The release that follows is the double click's; the first press already delivered a click.
  if (event->button() == Qt::LeftButton) doubleClickPending_ = true;
}

void BurstPhotoTileView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Taken before the checks below, so a double click released outside the tile doesn't make the
  // next click count as double.
  const bool isDouble = std::exchange(doubleClickPending_, false);
  const QPointF at = event->position();
  if (!rect().contains(at.toPoint()) || !frame_ || groupID_.isEmpty()) return;
  // The check mark reacts 4 beyond its edge, making a 34 by 34 target. It and the badge come
  // before the click handling, so a press on them doesn't open the panel.
  if (checkRect().adjusted(-4, -4, 4, 4).contains(at)) {
    if (onToggleKeep) onToggleKeep(groupID_, *frame_);
    return;
  }
  if (moreCount_ > 0 && moreBadgeRect().adjusted(-3, -3, 3, 3).contains(at)) {
    if (onExpandMore) onExpandMore(groupID_);
    return;
  }
  // A double click on the picture therefore calls onClick at its first release and onDoubleClick
  // at its second.
  if (!isDouble) {
    openActionPanel();
  } else if (onDoubleClick) {
    onDoubleClick(groupID_, *frame_);
  }
}

void BurstPhotoTileView::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void BurstPhotoTileView::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void BurstPhotoTileView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(QStringLiteral("打开动作面板"), this, [this] { openActionPanel(); });
  menu.addAction(kept_ ? QStringLiteral("取消保留") : QStringLiteral("标记保留"), this, [this] {
    // Tested when the entry is chosen, because exec runs an event loop in which the tile can be
    // emptied while the menu is open.
    if (frame_ && !groupID_.isEmpty() && onToggleKeep) onToggleKeep(groupID_, *frame_);
  });
  menu.addSeparator();
  menu.addAction(QStringLiteral("放大查看"), this, [this] {
    if (frame_ && !groupID_.isEmpty() && onDoubleClick) onDoubleClick(groupID_, *frame_);
  });
  menu.addAction(QStringLiteral("在文件管理器中显示"), this, [this] {
    if (frame_ && onReveal) onReveal(frame_->filePath);
  });
  menu.exec(event->globalPos());
}

void BurstPhotoTileView::paintEvent(QPaintEvent*) {
  const bool dark = Appearance::shared().isDark();
  const QColor accent = DS::Color::accent.resolve(dark);
  const QColor green = dark ? rgba(0.24f, 0.78f, 0.48f, 1) : rgba(0.15f, 0.58f, 0.35f, 1);
  const QColor line = dark ? rgba(1, 1, 1, 0.095f) : rgba(0.12f, 0.10f, 0.08f, 0.085f);
  const QColor placeholder = dark ? rgba(1, 1, 1, 0.048f) : rgba(0.12f, 0.10f, 0.08f, 0.036f);
  const QColor hoverFill = dark ? rgba(1, 1, 1, 0.075f) : rgba(1, 1, 1, 0.92f);
  using ColorMix::withAlpha;

  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // A stroke is centred on its path, so the inset keeps more of the border inside the widget.
  const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath card;
  card.addRoundedRect(bounds, 13, 13);
  QColor fill = kept_ ? withAlpha(green, hovered_ ? 0.10 : 0.065) : (hovered_ ? hoverFill : placeholder);
  p.fillPath(card, fill);
  QPen border;
  // Focus outranks kept, and kept outranks hover; the fill above doesn't depend on focus, so a
  // focused kept tile still looks green.
  if (focused_) {
    border = QPen(accent, 2);
  } else if (kept_) {
    border = QPen(withAlpha(green, hovered_ ? 0.72 : 0.45), 1.25);
  } else if (hovered_) {
    border = QPen(withAlpha(accent, 0.38), 1.25);
  } else {
    border = QPen(line, 0.75);
  }
  p.setPen(border);
  p.drawPath(card);

  const QRectF t = thumbRect();
  QPainterPath clip;
  clip.addRoundedRect(t, 10, 10);
  p.fillPath(clip, placeholder);
  if (!image_.isNull()) {
    // Scaled and clipped once per image and size; scrolling then only copies pixels.
    const qreal dpr = devicePixelRatioF();
    if (scaled_.isNull() || scaledFor_ != t.size().toSize() * dpr || scaledKey_ != image_.cacheKey()) {
      const QSize target = (t.size() * dpr).toSize();
      // Sized in device pixels to stay sharp on dense screens, which is why the corner radius
      // below is multiplied by the ratio too.
      QPixmap pixmap(target);
      pixmap.fill(Qt::transparent);
      QPainter sp(&pixmap);
      sp.setRenderHint(QPainter::Antialiasing);
      sp.setRenderHint(QPainter::SmoothPixmapTransform);
      QPainterPath rounded;
      rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(target)), 10 * dpr, 10 * dpr);
      sp.setClipPath(rounded);
      // Fills the target and crops the overflow evenly: a 300 by 200 image in a 150 by 150 target
      // becomes 225 by 150 and is drawn from x = -37.5.
      const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(target), Qt::KeepAspectRatioByExpanding);
      sp.drawImage(QRectF((target.width() - fitted.width()) / 2, (target.height() - fitted.height()) / 2,
                          fitted.width(), fitted.height()),
                   image_);
      sp.end();
      // Set after drawing, which worked in device pixels. At ratio 2, a pixmap 372 wide then
      // covers the thumbnail's 186.
      pixmap.setDevicePixelRatio(dpr);
      scaled_ = pixmap;
      scaledFor_ = target;
      scaledKey_ = image_.cacheKey();
    }
    // Frames not kept are dimmed, less so under the mouse, so the kept ones stand out.
    p.setOpacity(kept_ ? 1.0 : (hovered_ ? 0.86 : 0.72));
    p.drawPixmap(t.topLeft(), scaled_);
    // Restored so that the badges and text that follow are painted at full strength.
    p.setOpacity(1.0);
  }

  if (frame_ && frame_->isRecommended()) {
    const QString text = QStringLiteral("★ 推荐");
    const qreal w = std::ceil(QFontMetricsF(recFont()).horizontalAdvance(text)) + 14;
    const QRectF r(t.left() + 6, t.top() + 6, w, 18);
    QPainterPath pill;
    pill.addRoundedRect(r, 9, 9);
    p.fillPath(pill, withAlpha(accent, 0.92));
    p.setFont(recFont());
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text);
  }

  const QRectF c = checkRect();
  QPainterPath disc;
  disc.addEllipse(c);
  p.fillPath(disc, QColor::fromRgbF(0, 0, 0, 0.54f));
  const QRectF icon = c.adjusted(4, 4, -4, -4);
  if (kept_) {
    QPainterPath mark;
    mark.addEllipse(icon);
    p.fillPath(mark, green);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPolygonF tick{QPointF(icon.left() + 4.5, icon.center().y()),
                         QPointF(icon.left() + 7.8, icon.bottom() - 5),
                         QPointF(icon.right() - 4, icon.top() + 5)};
    p.drawPolyline(tick);
  } else {
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.88f), 1.6));
    p.drawEllipse(icon.adjusted(1, 1, -1, -1));
  }

  if (moreCount_ > 0) {
    const QRectF r = moreBadgeRect();
    QPainterPath pill;
    pill.addRoundedRect(r, 10, 10);
    p.fillPath(pill, QColor::fromRgbF(0, 0, 0, 0.72f));
    p.setFont(moreFont());
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, moreText(moreCount_));
  }

  if (!frame_) return;
  const QString score = frame_->scoreText().value_or(QString());
  // The score's width, with 4 to spare, is taken off the name's room below; without a score the
  // name gets it all.
  const qreal s = score.isEmpty() ? 0 : std::ceil(QFontMetricsF(scoreFont()).horizontalAdvance(score)) + 4;
  if (!score.isEmpty()) {
    p.setFont(scoreFont());
    p.setPen(kept_ ? accent : DS::System::secondaryLabel.resolve(dark));
    p.drawText(QRectF(width() - 7 - s, t.bottom() + 7, s, 18), Qt::AlignRight | Qt::AlignVCenter, score);
  }
  p.setFont(nameFont());
  p.setPen(DS::System::label.resolve(dark));
  // A tile 200 wide with 30 for the score leaves 200 - 14 - 30 - 4 = 152 for the name; on very
  // narrow tiles it stays at 20.
  const qreal nameWidth = std::max(width() - 14 - s - 4, 20.0);
  // Cutting the middle keeps both the start and the end of a long name visible.
  const QString name = QFontMetricsF(nameFont()).elidedText(frame_->displayName(), Qt::ElideMiddle, nameWidth);
  p.drawText(QRectF(7, t.bottom() + 6, nameWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, name);
}
