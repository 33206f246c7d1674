#include "CullLoupeView.h"

#include "CullCoverFlowFilmstrip.h"
#include "CullPainting.h"
#include "CullPhotoImage.h"
#include "CullPhotoMenu.h"
#include "CullRedesignedInspector.h"
#include "CullShortcutSettings.h"
#include "CullSignalDisplays.h"
#include "NativeCullStore.h"
#include "CullViewSlots.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSShadowCache.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace {

const QColor kStage = QColor::fromRgbF(0.085f, 0.088f, 0.098f);
QColor white(qreal opacity) { return QColor::fromRgbF(1, 1, 1, opacity); }
QColor black(qreal opacity) { return QColor::fromRgbF(0, 0, 0, opacity); }

QRectF fitted(const QSizeF& image, const QRectF& frame) {
  if (image.isEmpty()) return frame;
  const QSizeF s = image.scaled(frame.size(), Qt::KeepAspectRatio);
  return QRectF(frame.center().x() - s.width() / 2, frame.center().y() - s.height() / 2, s.width(), s.height());
}

}  // namespace

CullLoupeView::CullLoupeView(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent)
    : QWidget(parent), store_(&store), shortcuts_(shortcuts), image_([this] {
        update();
        emit imageShownChanged();
      }) {
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  rest_.setSingleShot(true);
  rest_.setInterval(kRestDelay);
  connect(&rest_, &QTimer::timeout, this, &CullLoupeView::keyRested);
  inspector_ = new CullRedesignedInspector(store, shortcuts, this);
  filmstrip_ = new CullCoverFlowFilmstrip(store, this);
  for (auto signal : {&NativeCullStore::currentChanged, &NativeCullStore::selectedGroupIDChanged,
                      &NativeCullStore::currentPhotoPathChanged, &NativeCullStore::modeChanged}) {
    connect(&store, signal, this, &CullLoupeView::refresh);
  }
  connect(&shortcuts, &CullShortcutSettings::keysChanged, this, qOverload<>(&QWidget::update));
  connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
  refresh();
}

QString CullLoupeView::keyHint() const {
  return QStringLiteral("← → 过片 · ↑ ↓ 换组 · ") + shortcuts_.displayKey(CullShortcutAction::compare) +
         QStringLiteral(" 对比 · ") + shortcuts_.displayKey(CullShortcutAction::zoom) + QStringLiteral(" 1:1 · Esc 返回");
}

void CullLoupeView::refresh() {
  const CullPhoto* photo = store_ ? store_->currentPhoto() : nullptr;
  const bool wasShown = imageShown();
  const QUrl sharp = photo ? store_->thumbnailURL(photo->path, kImageSize) : QUrl();
  if (sharp != wantedUrl_) {
    wantedUrl_ = sharp;
    // A step hard on the heels of the last one is a held key (or quick tapping): the service
    // could not render each photo's sharp copy in time, and asking for them all would only
    // delay the one the key stops on. So the small copy shows while stepping, and the sharp
    // one is asked for once the key rests.
    const bool quick = stepNowIsQuick();
    sinceStep_.start();
    const std::vector<CullPhoto> all = store_ ? store_->allPhotos() : std::vector<CullPhoto>();
    const auto at = std::find_if(all.begin(), all.end(), [&](const CullPhoto& p) { return photo && p.path == photo->path; });
    const std::optional<qsizetype> index = at == all.end() ? std::nullopt : std::optional<qsizetype>(at - all.begin());
    if (index && lastIndex_ && *index != *lastIndex_) direction_ = *index > *lastIndex_ ? 1 : -1;
    lastIndex_ = index;
    if (quick && !sharp.isEmpty()) {
      // Shown at once only when already in memory.
      image_.setUrl(ThumbnailLoader::syncCachedImage(sharp).isNull() ? QUrl() : sharp);
      if (index) prefetchSmallAhead(all, *index);
      rest_.start();
    } else {
      rest_.stop();
      image_.setUrl(sharp);
      if (index) prefetchNeighbours(all, *index);
    }
  }
  update();
  if (wasShown != imageShown() || imageShown()) emit imageShownChanged();
}

void CullLoupeView::keyRested() {
  if (wantedUrl_.isEmpty() || !store_) return;
  const bool wasShown = imageShown();
  image_.setUrl(wantedUrl_);
  const std::vector<CullPhoto> all = store_->allPhotos();
  if (lastIndex_ && *lastIndex_ < static_cast<qsizetype>(all.size())) prefetchNeighbours(all, *lastIndex_);
  update();
  if (wasShown != imageShown() || imageShown()) emit imageShownChanged();
}

void CullLoupeView::prefetchNeighbours(const std::vector<CullPhoto>& all, qsizetype index) {
  // The photos the arrows lead to next, so stepping finds them in memory; the way the user
  // was going first.
  QList<QUrl> urls;
  for (int step = 1; step <= kPrefetchAhead; ++step) {
    for (qsizetype i : {index + direction_ * step, index - direction_ * step}) {
      if (i < 0 || i >= static_cast<qsizetype>(all.size())) continue;
      const QUrl url = store_->thumbnailURL(all[static_cast<size_t>(i)].path, kImageSize);
      if (!url.isEmpty() && ThumbnailLoader::syncCachedImage(url).isNull()) urls.append(url);
    }
  }
  if (!urls.isEmpty()) ThumbnailLoader::shared().prefetch(urls);
}

void CullLoupeView::prefetchSmallAhead(const std::vector<CullPhoto>& all, qsizetype index) {
  // The small copies of the photos the held key reaches next, so each step has a picture.
  QList<QUrl> urls;
  for (int step = 1; step <= kStandInAhead; ++step) {
    const qsizetype i = index + direction_ * step;
    if (i < 0 || i >= static_cast<qsizetype>(all.size())) break;
    const QUrl url = store_->thumbnailURL(all[static_cast<size_t>(i)].path, kStandInSize);
    if (!url.isEmpty() && ThumbnailLoader::syncCachedImage(url).isNull()) urls.append(url);
  }
  if (!urls.isEmpty()) ThumbnailLoader::shared().prefetch(urls);
}

QImage CullLoupeView::standIn() const {
  const CullPhoto* photo = store_ ? store_->currentPhoto() : nullptr;
  return photo ? ThumbnailLoader::syncCachedImage(store_->thumbnailURL(photo->path, kStandInSize)) : QImage();
}

QRectF CullLoupeView::stageRect() const {
  const qreal right = width() - kInspectorWidth - 6;
  const qreal bottom = height() - CullCoverFlowFilmstrip::kHeight - 10;
  return QRectF(14, 10, std::max<qreal>(right - 14, 40), std::max<qreal>(bottom - 10, 40));
}

void CullLoupeView::resizeEvent(QResizeEvent*) {
  const qreal stripTop = height() - CullCoverFlowFilmstrip::kHeight;
  inspector_->setGeometry(QRectF(width() - kInspectorWidth, 0, kInspectorWidth, stripTop).toRect());
  filmstrip_->setGeometry(QRectF(0, stripTop, width(), CullCoverFlowFilmstrip::kHeight).toRect());
}

void CullLoupeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const bool dark = Appearance::shared().isDark();
  p.fillRect(rect(), DS::Color::canvas.resolve(dark));
  hits_.clear();

  const QRectF stage = stageRect();
  DSShadowCache::paint(p, stage, 18, 14, QPointF(0, 5), black(0.16));
  QPainterPath clip;
  clip.addRoundedRect(stage, 18, 18);
  p.save();
  p.setClipPath(clip);
  p.fillRect(stage, kStage);

  const CullPhoto* photo = store_ ? store_->currentPhoto() : nullptr;
  const StageState state = stageState();
  if (photo) {
    const QRectF frame = stage.adjusted(14, 14, -14, -14);
    QPainterPath frameClip;
    frameClip.addRoundedRect(frame, 8, 8);
    p.save();
    p.setClipPath(frameClip, Qt::IntersectClip);
    p.fillRect(frame, CullPhotoImage::placeholder(dark));
    // Until the sharp image lands, the filmstrip's small copy stands in.
    const QImage shown = image_.image().isNull() ? standIn() : image_.image();
    if (!shown.isNull()) {
      p.drawImage(fitted(shown.size(), frame), shown);
    } else {
      // The stage is dark in either appearance: its spinner and symbol are drawn for dark.
      CullPhotoImage::paintState(p, frame, state == StageState::failed, tick_.lead(), true);
    }
    p.restore();
    paintOverlay(p, stage, *photo);
  } else {
    cullpaint::symbol(p, stage.center() - QPointF(0, 14), 30, QStringLiteral("photo"), white(0.35));
    cullpaint::text(p, QRectF(stage.left(), stage.center().y() + 6, stage.width(), 18),
                    QStringLiteral("这一组没有可读的照片"), DS::Font::system(11), white(0.55), Qt::AlignCenter);
  }
  p.restore();
  cullpaint::rounded(p, stage, 18, QColor(), white(0.09), 0.85);
  tick_.keep(state == StageState::loading);
}

CullLoupeView::StageState CullLoupeView::stageState() const {
  const CullPhoto* photo = store_ ? store_->currentPhoto() : nullptr;
  if (!photo) return StageState::noPhoto;
  if (!image_.image().isNull() || !standIn().isNull()) return StageState::picture;
  // Failed only once the address wanted was asked for and gave nothing; while a held key
  // defers the sharp image, the photo is still on its way.
  if (wantedUrl_.isEmpty() || (image_.url() == wantedUrl_ && image_.failed())) return StageState::failed;
  return StageState::loading;
}

void CullLoupeView::paintOverlay(QPainter& p, const QRectF& stage, const CullPhoto& photo) {
  const QRectF area = stage.adjusted(14, 14, -14, -14);
  paintInfoCard(p, area.topLeft(), photo);

  // Stage buttons, right-aligned on the top row.
  struct Button {
    QString id, title, icon;
    bool active;
    std::function<void()> action;
  };
  std::vector<Button> buttons;
  const CullGroup* group = store_->currentGroup();
  QPointer<NativeCullStore> store = store_;
  if (group && group->count >= 2) {
    buttons.push_back({QStringLiteral("compare"), QStringLiteral("对比"), QStringLiteral("rectangle.split.2x1"),
                       store_->mode() == CullViewMode::compare, [store] {
                         if (store) store->toggleCompare();
                       }});
  }
  buttons.push_back({QStringLiteral("zoom"), QStringLiteral("1:1"), QStringLiteral("plus.magnifyingglass"), false,
                     [store] {
                       if (store) store->setShowZoom(true);
                     }});
  const QFont font = DS::Font::system(9.5, QFont::Medium);
  qreal x = area.right();
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
    cullpaint::Chip c;
    c.text = it->title;
    c.font = font;
    c.symbol = it->icon;
    c.symbolSide = 10;
    c.spacing = 4;
    c.padding = 8;
    c.height = 24;
    c.ink = it->active ? cullcolor::orange().resolve(true) : white(0.85);
    c.fill = black(0.42);
    c.stroke = it->active ? QColor::fromRgbF(1, 0.624f, 0.039f, 0.55f) : white(0.1);
    c.strokeWidth = 0.8;
    const qreal w = cullpaint::chipWidth(c);
    x -= w;
    cullpaint::chip(p, x, area.top() + 12, c);
    hits_.add(it->id, QRectF(x, area.top(), w, 24), it->action);
    x -= 6;
  }

  // Bottom row: the decision badge and the key hint.
  const qreal bottom = area.bottom() - 12;
  paintDecisionBadge(p, area.left() + 12, bottom, photo);
  const QFont hintFont = DS::Font::system(8.5);
  const QString hint = keyHint();
  const qreal hw = std::ceil(cullpaint::textWidth(hintFont, hint)) + 16;
  const QRectF hintRect(area.right() - 12 - hw, bottom - 22, hw, 22);
  cullpaint::capsule(p, hintRect, black(0.36));
  cullpaint::text(p, hintRect, hint, hintFont, white(0.5), Qt::AlignCenter);
}

qreal CullLoupeView::paintInfoCard(QPainter& p, const QPointF& topLeft, const CullPhoto& photo) {
  const QFont nameFont = DS::Font::system(11.5, QFont::DemiBold);
  const QFont chipFont = DS::Font::system(8, QFont::DemiBold);
  const QFont metaFont = DS::Font::system(9);
  std::vector<cullpaint::Chip> chips;
  auto chip = [&](const QString& text, const QColor& ink, const QString& symbol = {}) {
    cullpaint::Chip c;
    c.text = text;
    c.font = chipFont;
    c.ink = ink;
    c.fill = black(0.44);
    c.symbol = symbol;
    c.symbolSide = 7.5;
    chips.push_back(c);
  };
  if (photo.hasRaw()) chip(QStringLiteral("RAW+JPEG"), cullcolor::orange().resolve(true));
  if (photo.isBestCandidate.value_or(false)) chip(QStringLiteral("栈顶"), cullcolor::green().resolve(true));
  const CullAIVerdict verdict = photo.aiVerdict();
  if (verdict != CullAIVerdict::unanalyzed) {
    chip(cullverdict::title(verdict), cullverdict::tint(verdict).resolve(true), cullverdict::icon(verdict));
  }
  const QString meta = photo.captureText() + QStringLiteral(" · ") + photo.camera;
  qreal rowWidth = cullpaint::textWidth(nameFont, photo.fileName);
  for (const auto& c : chips) rowWidth += 7 + cullpaint::chipWidth(c);
  const qreal w = std::min(std::max(rowWidth, cullpaint::textWidth(metaFont, meta)) + 20, stageRect().width() * 0.7);
  const QRectF card(topLeft, QSizeF(w, 8 + 16 + 3 + 12 + 8));
  cullpaint::rounded(p, card, 8, black(0.38));
  qreal x = card.left() + 10;
  const qreal rowY = card.top() + 8 + 8;
  const qreal nameW = std::min(cullpaint::textWidth(nameFont, photo.fileName) + 1, card.width() - 20);
  cullpaint::text(p, QRectF(x, rowY - 8, nameW, 16), photo.fileName, nameFont, white(0.92), Qt::AlignLeft | Qt::AlignVCenter,
                  Qt::ElideMiddle);
  x += nameW + 7;
  for (const auto& c : chips) x += cullpaint::chip(p, x, rowY, c) + 7;
  cullpaint::text(p, QRectF(card.left() + 10, rowY + 8 + 3, card.width() - 20, 12), meta, metaFont, white(0.62));
  return card.height();
}

void CullLoupeView::paintDecisionBadge(QPainter& p, qreal x, qreal bottom, const CullPhoto& photo) {
  const QFont font = DS::Font::system(10, QFont::DemiBold);
  QString title = QStringLiteral("未标记");
  QString icon = QStringLiteral("circle.dashed");
  QColor ink = white(0.7);
  if (photo.flag == QLatin1String("pick")) {
    title = QStringLiteral("保留");
    icon = QStringLiteral("checkmark.circle.fill");
    ink = cullcolor::green().resolve(true);
  } else if (photo.flag == QLatin1String("reject")) {
    title = QStringLiteral("淘汰");
    icon = QStringLiteral("xmark.circle.fill");
    ink = cullcolor::red().resolve(true);
  }
  qreal w = 9 + 11 + 4 + cullpaint::textWidth(font, title) + 9;
  if (photo.rating >= 1) w += 7 + 5 * 8 + 4 * 2;
  if (!photo.color.isEmpty()) w += 7 + 6;
  const QRectF badge(x, bottom - 26, std::ceil(w), 26);
  cullpaint::capsule(p, badge, black(0.42));
  const qreal cy = badge.center().y();
  qreal cx = badge.left() + 9;
  cullpaint::symbol(p, QPointF(cx + 5.5, cy), 11, icon, ink);
  cx += 15;
  const qreal tw = cullpaint::textWidth(font, title);
  cullpaint::text(p, QRectF(cx, badge.top(), tw + 1, 26), title, font, ink);
  cx += tw;
  if (photo.rating >= 1) {
    cx += 7;
    for (int i = 0; i < 5; ++i) {
      const bool on = i < photo.rating;
      cullpaint::symbol(p, QPointF(cx + 4, cy), 8, on ? QStringLiteral("star.fill") : QStringLiteral("star"),
                        on ? cullcolor::orange().resolve(true) : white(0.3));
      cx += 10;
    }
    cx -= 2;
  }
  if (!photo.color.isEmpty()) {
    cx += 7;
    p.setPen(Qt::NoPen);
    p.setBrush(cullcolor::label(photo.color).resolve(true));
    p.drawEllipse(QRectF(cx, cy - 3, 6, 6));
  }
}

void CullLoupeView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !store_) return;
  if (hits_.click(event->position())) return;
  // Anywhere else on the stage area, margins included, makes the shown photo the chosen one.
  if (const CullPhoto* photo = store_->currentPhoto()) store_->selectPhoto(*photo);
}

void CullLoupeView::mouseMoveEvent(QMouseEvent* event) {
  setCursor(hits_.at(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CullLoupeView::contextMenuEvent(QContextMenuEvent* event) {
  if (!store_) return;
  if (const CullPhoto* photo = store_->currentPhoto()) CullPhotoMenu::exec(*store_, *photo, this, event->globalPos());
}

bool CullLoupeView::event(QEvent* event) {
  if (hits_.handleToolTip(this, event)) return true;
  return QWidget::event(event);
}

void CullLoupeView::registerSlot(CullViewSlots& registry) {
  registry.loupe = [](NativeCullStore& store, QWidget* parent) -> QWidget* {
    return new CullLoupeView(store, CullShortcutSettings::shared(), parent);
  };
}
