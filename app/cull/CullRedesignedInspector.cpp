/*
 * Draws the inspector column as cards in one custom-painted widget: session progress, decision
 * marks, and two cards drawn by cullinspector. One layout() serves measuring and painting; with no
 * painter it adds up heights, with one it also draws and rebuilds hits_, the map of clickable
 * areas. Mouse events look up that map: hovering changes the hovered members and repaints, and a
 * click runs the action stored with the area, which for the marks changes the store. The store's
 * signals then bring the next paint.
 */
#include "CullRedesignedInspector.h"

#include "CullInspectorCards.h"
#include "CullPainting.h"
#include "CullShortcutSettings.h"
#include "CullSignalDisplays.h"
#include "NativeCullStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSpringValue.h"
#include "design/DSActivitySpinner.h"
#include "design/DSSurface.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kPadH = 12;
constexpr qreal kPadTop = 10;
constexpr qreal kPadBottom = 16;
constexpr qreal kCardGap = 12;
constexpr qreal kPad = 13;

QColor withAlpha(QColor c, qreal opacity) {
  c.setAlphaF(c.alphaF() * opacity);
  return c;
}

// The primary colour at an opacity (the label colour carries 0.85 of its own).
QColor primary(bool dark, qreal opacity) { return withAlpha(DS::System::label.resolve(dark), opacity / 0.85); }

// Scales about the centre of rect instead of the origin, so the item grows in place. The painter's
// transform stays changed; callers wrap the call in save() and restore().
void scaled(QPainter& p, const QRectF& rect, qreal scale) {
  p.translate(rect.center());
  p.scale(scale, scale);
  p.translate(-rect.center());
}

}  // namespace

const std::vector<CullRedesignedInspector::ColorItem>& CullRedesignedInspector::colorItems() {
  static const std::vector<ColorItem> items{
      {QStringLiteral("red"), QStringLiteral("红"), QColor::fromRgbF(0.94f, 0.30f, 0.28f)},
      {QStringLiteral("yellow"), QStringLiteral("黄"), QColor::fromRgbF(0.96f, 0.74f, 0.16f)},
      {QStringLiteral("green"), QStringLiteral("绿"), QColor::fromRgbF(0.22f, 0.74f, 0.42f)},
      {QStringLiteral("blue"), QStringLiteral("蓝"), QColor::fromRgbF(0.24f, 0.56f, 0.96f)},
      {QStringLiteral("purple"), QStringLiteral("紫"), QColor::fromRgbF(0.68f, 0.38f, 0.92f)}};
  return items;
}

// Any progress above zero shows at least 6 pixels: 1 of 200 on a width of 200 would be 1 and
// becomes 6. Values of 1 or more fill the width, and NaN or infinity counts as 0.
qreal CullRedesignedInspector::progressWidth(qreal progress, qreal width) {
  if (!std::isfinite(progress)) progress = 0;
  const qreal w = progress < 1 ? progress * width : width;
  return std::max(w, progress > 0 ? 6.0 : 0.0);
}

// Clicking the star that equals the current rating clears it: on a rating of 3, star 3 gives 0 and
// star 2 gives 2.
qint64 CullRedesignedInspector::ratingForStar(int n, qint64 current) { return n == current ? 0 : n; }

CullRedesignedInspector::CullRedesignedInspector(NativeCullStore& store, CullShortcutSettings& shortcuts,
                                                 QWidget* parent)
    : QWidget(parent), store_(&store), shortcuts_(shortcuts) {
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  for (auto signal : {&NativeCullStore::currentChanged, &NativeCullStore::selectedGroupIDChanged,
                      &NativeCullStore::currentPhotoPathChanged, &NativeCullStore::isAnalyzingChanged}) {
    connect(&store, signal, this, qOverload<>(&QWidget::update));
  }
  // The analyse button's spinner turns only while an analysis runs.
  DSActivitySpinner::configure(spin_);
  connect(&spin_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  const auto spinWhileAnalysing = [this] {
    if (store_ && store_->isAnalyzing()) {
      if (spin_.state() != QAbstractAnimation::Running) spin_.start();
    } else {
      spin_.stop();
    }
  };
  connect(&store, &NativeCullStore::isAnalyzingChanged, this, spinWhileAnalysing);
  // Called once by hand because an analysis may already be running when the inspector is made, and
  // then no signal would start the spinner.
  spinWhileAnalysing();
  connect(&shortcuts, &CullShortcutSettings::keysChanged, this, qOverload<>(&QWidget::update));
  connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

// A hovered star only previews its rating; the store changes on a click.
qint64 CullRedesignedInspector::shownRating() const {
  if (hoveredStar_) return *hoveredStar_;
  const CullPhoto* photo = store_ ? store_->currentPhoto() : nullptr;
  return photo ? photo->rating : 0;
}

// Measures with the same layout() that paints, so the scroll range follows what is drawn. layout()
// is not const because painting refills hits_.
qreal CullRedesignedInspector::contentHeight() const {
  return const_cast<CullRedesignedInspector*>(this)->layout(nullptr, Appearance::shared().isDark());
}

qreal CullRedesignedInspector::layout(QPainter* p, bool dark) {
  // Measuring must leave the map from the last paint alone, as clicks and hovering between paints
  // still use it.
  if (p) hits_.clear();
  const QRectF column(kPadH, kPadTop - scrollY_, width() - 2 * kPadH, 0);
  qreal y = column.top();
  y += sessionHeaderCard(p, QRectF(column.left(), y, column.width(), 0), dark) + kCardGap;
  y += decisionCard(p, QRectF(column.left(), y, column.width(), 0), dark) + kCardGap;
  if (store_) {
    y += cullinspector::aiTechnicalCard(p, QRectF(column.left(), y, column.width(), 0), *store_, hits_, dark,
                                        spin_.currentValue().toInt()) +
         kCardGap;
    y += cullinspector::opticalMetadataCard(p, QRectF(column.left(), y, column.width(), 0), *store_, hits_, dark);
  }
  // y started scrollY_ higher, so adding it back gives a height that does not depend on the scroll
  // position.
  return y + kPadBottom + scrollY_;
}

qreal CullRedesignedInspector::sessionHeaderCard(QPainter* p, const QRectF& rect, bool dark) {
  const CullGroup* group = store_ ? store_->currentGroup() : nullptr;
  const CullSession* session = store_ && store_->current() ? &*store_->current() : nullptr;
  // Title row 19, capture time row 9 + 14 when there is a group, progress bar 9 + 4: 81 with a
  // group, 58 without. The steps of y below must add up to the same.
  const qreal height = kPad + 19 + (group ? 9 + 14 : 0) + 9 + 4 + kPad;
  if (!p) return height;
  const QRectF card(rect.left(), rect.top(), rect.width(), height);
  DSSurface::card(14, false).paintBackground(*p, card);
  const qreal left = card.left() + kPad;
  const qreal width = card.width() - 2 * kPad;
  qreal y = card.top() + kPad;

  const std::optional<qsizetype> index = store_->currentGroupIndex();
  // The index counts from 0 and the title from 1. Both numbers fall back to 1, so with neither
  // index nor session the title reads 1 / 1.
  const qint64 groupNumber = index ? *index + 1 : 1;
  const qint64 groupTotal = session ? std::max<qint64>(static_cast<qint64>(session->groups.size()), 1) : 1;
  const qint64 reviewed = session ? session->summary.reviewed : 0;
  // At least 1, since the progress below divides by it.
  const qint64 total = session ? std::max<qint64>(session->summary.photoCount, 1) : 1;

  const QFont titleFont = DS::Font::system(13.5, QFont::DemiBold, DS::Font::Design::Rounded);
  const QString title = QStringLiteral("第 %1 / %2 组").arg(groupNumber).arg(groupTotal);
  const qreal tw = cullpaint::textWidth(titleFont, title) + 1;
  cullpaint::text(*p, QRectF(left, y, tw, 19), title, titleFont, DS::System::label.resolve(dark));
  qreal x = left + tw + 7;
  if (group) {
    cullpaint::Chip count;
    count.text = QStringLiteral("%1 张").arg(group->count);
    count.font = DS::Font::system(10, QFont::DemiBold, DS::Font::Design::Monospaced);
    count.ink = DS::System::secondaryLabel.resolve(dark);
    count.fill = DS::Color::subtleFill.resolve(dark);
    count.height = 19;
    count.padding = 7;
    x += cullpaint::chip(*p, x, y + 9.5, count) + 7;
    if (group->rawCount >= 1) {
      cullpaint::Chip raw;
      raw.text = QStringLiteral("RAW");
      raw.font = DS::Font::system(9, QFont::Bold);
      raw.ink = DS::Color::accent.resolve(dark);
      raw.fill = DS::Color::accentSoft.resolve(dark);
      raw.height = 19;
      raw.padding = 6;
      cullpaint::chip(*p, x, y + 9.5, raw);
    }
  }
  cullpaint::text(*p, QRectF(left, y, width, 19), QStringLiteral("%1/%2").arg(reviewed).arg(total),
                  DS::Font::system(10, QFont::DemiBold, DS::Font::Design::Monospaced), DS::Color::accent.resolve(dark),
                  Qt::AlignRight | Qt::AlignVCenter);
  y += 19;
  if (group) {
    y += 9;
    // A temporary photo, used only to format the group's time in the same way as a photo's.
    CullPhoto time;
    time.captureTime = group->captureTime;
    cullpaint::symbol(*p, QPointF(left + 5, y + 7), 9.5, QStringLiteral("clock"), DS::System::tertiaryLabel.resolve(dark));
    cullpaint::text(*p, QRectF(left + 15, y, width - 15, 14), time.captureText(),
                    DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced),
                    DS::System::secondaryLabel.resolve(dark));
    y += 14;
  }
  y += 9;
  const QRectF track(left, y, width, 4);
  cullpaint::capsule(*p, track, primary(dark, 0.07));
  const qreal fill = progressWidth(static_cast<qreal>(reviewed) / total, width);
  if (fill > 0) {
    // The gradient spans the whole track and not just the filled part, so the colours stay in
    // place as the fill grows.
    QLinearGradient gradient(track.topLeft(), track.topRight());
    gradient.setColorAt(0, DS::Color::accent.resolve(dark));
    gradient.setColorAt(1, DS::Color::accentDeep.resolve(dark));
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(gradient);
    p->drawRoundedRect(QRectF(left, y, fill, 4), 2, 2);
    p->restore();
  }
  DSSurface::card(14, false).paintOverlay(*p, card);
  return height;
}

qreal CullRedesignedInspector::decisionCard(QPainter* p, const QRectF& rect, bool dark) {
  constexpr qreal kTileH = 9 + 16 + 5 + 14 + 5 + 16 + 9;
  // Follows the rows below from top to bottom: heading 14, tiles 74, hairline 0.5, stars 24,
  // colours 22, with 12 between them and the padding outside, 208.5 in all. A change to a row's
  // step of y needs the same change here.
  const qreal height = kPad + 14 + 12 + kTileH + 12 + 0.5 + 12 + 24 + 12 + 22 + kPad;
  if (!p) return height;
  const QRectF card(rect.left(), rect.top(), rect.width(), height);
  DSSurface::card(14, false).paintBackground(*p, card);
  const qreal left = card.left() + kPad;
  const qreal width = card.width() - 2 * kPad;
  qreal y = card.top() + kPad;
  const QColor secondary = DS::System::secondaryLabel.resolve(dark);
  const QColor tertiary = DS::System::tertiaryLabel.resolve(dark);
  const CullPhoto* photo = store_->currentPhoto();
  // Without a photo the flag is "none", so the last tile is drawn as the chosen one.
  const QString flag = photo ? photo->flag : QStringLiteral("none");
  const qint64 rating = photo ? photo->rating : 0;
  const QString color = photo ? photo->color : QString();
  // The actions stored in hits_ run after this paint is over, so each captures a guarded pointer
  // and checks it.
  QPointer<NativeCullStore> store = store_;

  // Heading.
  cullpaint::symbol(*p, QPointF(left + 6, y + 7), 11, QStringLiteral("slider.horizontal.3"), secondary);
  cullpaint::text(*p, QRectF(left + 16, y, 100, 14), QStringLiteral("分拣标记"), DS::Font::system(11, QFont::DemiBold),
                  secondary);
  cullpaint::text(*p, QRectF(left, y, width, 14), QStringLiteral("快捷键就绪"), DS::Font::system(9.5, QFont::Medium),
                  tertiary, Qt::AlignRight | Qt::AlignVCenter);
  y += 14 + 12;

  // Decision tiles.
  struct Tile {
    QString title, icon, flag;
    QColor tint;
    CullShortcutAction action;
  };
  const std::vector<Tile> tiles{
      {QStringLiteral("保留"), QStringLiteral("checkmark.circle.fill"), QStringLiteral("pick"),
       DS::Color::success.resolve(dark), CullShortcutAction::pick},
      {QStringLiteral("淘汰"), QStringLiteral("xmark.circle.fill"), QStringLiteral("reject"),
       DS::Color::danger.resolve(dark), CullShortcutAction::reject},
      {QStringLiteral("待定"), QStringLiteral("circle.dashed"), QStringLiteral("none"), secondary, CullShortcutAction::none}};
  // Three tiles share the width left by two gaps of 8: a width of 250 gives 78 each.
  const qreal tileW = (width - 2 * 8) / 3;
  for (size_t i = 0; i < tiles.size(); ++i) {
    const Tile& tile = tiles[i];
    const QRectF r(left + i * (tileW + 8), y, tileW, kTileH);
    const bool active = flag == tile.flag;
    const bool hovered = hoveredDecision_ == tile.flag;
    p->save();
    scaled(*p, r, hoverScale(QStringLiteral("tile:") + tile.flag, hovered ? 1.045 : 1.0, DSAnimation::spring(0.22, 0.76)));
    cullpaint::rounded(*p, r, 11, active ? withAlpha(tile.tint, 0.13) : DS::Color::subtleFill.resolve(dark),
                       active ? withAlpha(tile.tint, 0.5) : (hovered ? primary(dark, 0.18) : DS::Color::hairline.resolve(dark)),
                       active ? 1.2 : 0.75);
    const QColor ink = active ? tile.tint : primary(dark, 0.76);
    cullpaint::symbol(*p, QPointF(r.center().x(), r.top() + 9 + 8), 16, tile.icon, ink);
    cullpaint::text(*p, QRectF(r.left(), r.top() + 9 + 16 + 5, r.width(), 14), tile.title,
                    DS::Font::system(10.5, active ? QFont::DemiBold : QFont::Medium), ink, Qt::AlignCenter);
    const QString key = shortcuts_.displayKey(tile.action);
    const QFont keyFont = DS::Font::system(8.5, QFont::DemiBold, DS::Font::Design::Monospaced);
    const qreal kw = cullpaint::textWidth(keyFont, key) + 12;
    const QRectF keyRect(r.center().x() - kw / 2, r.top() + 9 + 16 + 5 + 14 + 5, kw, 16);
    cullpaint::rounded(*p, keyRect, 4, active ? withAlpha(tile.tint, 0.14) : primary(dark, 0.06));
    cullpaint::text(*p, keyRect, key, keyFont, active ? tile.tint : secondary, Qt::AlignCenter);
    p->restore();
    const QString f = tile.flag;
    // The clickable area is the unscaled tile, so the hover animation does not move its edges
    // under the pointer.
    hits_.add(QStringLiteral("tile:") + f, r, [store, f] {
      if (store) store->setFlag(f);
    });
  }
  y += kTileH + 12;
  p->fillRect(QRectF(left, y, width, 0.5), DS::Color::hairline.resolve(dark));
  y += 0.5 + 12;

  // Stars.
  const QFont rowLabel = DS::Font::system(10.5, QFont::Medium);
  cullpaint::text(*p, QRectF(left, y, 30, 24), QStringLiteral("星级"), rowLabel, secondary);
  const qint64 shown = shownRating();
  const QColor orange = DS::System::orange.resolve(dark);
  for (int n = 1; n <= 5; ++n) {
    const QRectF r(left + 36 + (n - 1) * 27, y, 24, 24);
    const bool filled = shown >= n;
    const qreal scale = hoveredStar_ == n ? 1.24 : (filled ? 1.05 : 1.0);
    p->save();
    scaled(*p, r, hoverScale(QStringLiteral("star:%1").arg(n), scale, DSAnimation::spring(0.2, 0.72)));
    cullpaint::symbol(*p, r.center(), 14, filled ? QStringLiteral("star.fill") : QStringLiteral("star"),
                      filled ? withAlpha(orange, hoveredStar_ ? 1.0 : 0.92) : primary(dark, 0.22));
    p->restore();
    // The rating is the stored one read in this paint, not the hovered preview; with shownRating()
    // a click on the hovered star would look like a second click on the same rating and clear it.
    hits_.add(QStringLiteral("star:%1").arg(n), r, [store, n, rating] {
      if (store) store->setRating(ratingForStar(n, rating));
    }, QStringLiteral("%1 星").arg(n));
  }
  auto pill = [&](const QString& id, const QString& text, qreal centreY, std::function<void()> action) {
    cullpaint::Chip c;
    c.text = text;
    c.font = DS::Font::system(9.5, QFont::Medium);
    c.ink = secondary;
    c.fill = DS::Color::subtleFill.resolve(dark);
    c.height = 20;
    c.padding = 7;
    const qreal w = cullpaint::chipWidth(c);
    cullpaint::chip(*p, left + width - w, centreY, c);
    hits_.add(id, QRectF(left + width - w, centreY - 10, w, 20), std::move(action));
  };
  // The hint and the clear button share the right end of the row, so only one of them is drawn.
  if (rating < 1) {
    cullpaint::text(*p, QRectF(left, y, width, 24), QStringLiteral("0–5"),
                    DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced), tertiary,
                    Qt::AlignRight | Qt::AlignVCenter);
  } else {
    pill(QStringLiteral("clearRating"), QStringLiteral("清零"), y + 12, [store] {
      if (store) store->setRating(0);
    });
  }
  y += 24 + 12;

  // Colour labels.
  cullpaint::text(*p, QRectF(left, y, 30, 22), QStringLiteral("色标"), rowLabel, secondary);
  qreal x = left + 36;
  for (const ColorItem& item : colorItems()) {
    const QRectF r(x, y, 22, 22);
    const bool active = color == item.id;
    const bool hovered = hoveredColor_ == item.id;
    p->save();
    scaled(*p, r, hoverScale(QStringLiteral("swatch:") + item.id, hovered ? 1.22 : (active ? 1.08 : 1.0),
                             DSAnimation::spring(0.2, 0.72)));
    p->setRenderHint(QPainter::Antialiasing);
    if (active) {
      p->setPen(QPen(item.color, 1.6));
      p->setBrush(Qt::NoBrush);
      // Inset by half the pen's 1.6 so the ring stays within the 22 pixel square.
      p->drawEllipse(r.adjusted(0.8, 0.8, -0.8, -0.8));
    }
    p->setPen(Qt::NoPen);
    p->setBrush(withAlpha(item.color, active || hovered ? 0.45 : 0.15));
    // A halo 16 across, its centre 1 lower than that of the 14 pixel dot drawn over it.
    p->drawEllipse(QRectF(r.center().x() - 7, r.center().y() - 7 + 1, 14, 14).adjusted(-1, -1, 1, 1));
    p->setBrush(item.color);
    p->drawEllipse(QRectF(r.center().x() - 7, r.center().y() - 7, 14, 14));
    p->restore();
    const QString id = item.id;
    // The chosen state is captured as painted: a click on the chosen colour takes it off, and
    // another colour replaces it.
    hits_.add(QStringLiteral("swatch:") + id, r, [store, id, active] {
      if (store) store->setColor(active ? QString() : id);
    }, item.name + QStringLiteral("色标签"));
    x += 22 + 7;
  }
  if (!color.isEmpty()) {
    pill(QStringLiteral("clearColor"), QStringLiteral("清除"), y + 11, [store] {
      if (store) store->setColor(QString());
    });
  }
  DSSurface::card(14, false).paintOverlay(*p, card);
  return height;
}

CullRedesignedInspector::~CullRedesignedInspector() = default;

// Keeps one spring per id and returns its present value. A new spring starts at its target, so the
// first paint shows no movement; later a changed target is animated only if the widget is visible
// and motion is not reduced. The spring's callback asks for a repaint, and that paint comes back
// here for the next value. The motion passed in counts only when the spring is made.
qreal CullRedesignedInspector::hoverScale(const QString& id, qreal target, const DSAnimation& motion) {
  auto it = scales_.find(id);
  if (it == scales_.end()) {
    it = scales_.emplace(id, std::make_unique<DSSpringValue>(motion, [this] { update(); }, nullptr, target)).first;
  }
  it->second->setTarget(target, isVisible() && !Appearance::shared().reduceMotion());
  return it->second->value();
}

qreal CullRedesignedInspector::drawnScale(const QString& id) const {
  const auto it = scales_.find(id);
  return it == scales_.end() ? 1.0 : it->second->value();
}

void CullRedesignedInspector::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  p.fillRect(rect(), DS::Color::canvas.resolve(dark));
  // Measured first because the offset can be out of range after the content got shorter or the
  // widget taller; the second pass then draws and registers everything at the corrected offset.
  const qreal content = layout(nullptr, dark);
  scrollY_ = std::clamp(scrollY_, 0.0, std::max<qreal>(content - height(), 0));
  layout(&p, dark);
}

void CullRedesignedInspector::updateHover(const QPointF& point) {
  const CullHitMap::Hit* hit = hits_.at(point);
  const QString id = hit ? hit->id : QString();
  std::optional<QString> decision;
  std::optional<int> star;
  std::optional<QString> color;
  // The number is the length of the prefix: tile:pick gives pick, star:4 gives 4 and swatch:red
  // gives red. Hits with other ids set no hover state but still get the hand cursor.
  if (id.startsWith(QLatin1String("tile:"))) decision = id.mid(5);
  if (id.startsWith(QLatin1String("star:"))) star = id.mid(5).toInt();
  if (id.startsWith(QLatin1String("swatch:"))) color = id.mid(7);
  if (decision != hoveredDecision_ || star != hoveredStar_ || color != hoveredColor_) {
    hoveredDecision_ = decision;
    hoveredStar_ = star;
    hoveredColor_ = color;
    update();
  }
  setCursor(hit ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CullRedesignedInspector::mouseMoveEvent(QMouseEvent* event) { updateHover(event->position()); }

void CullRedesignedInspector::leaveEvent(QEvent*) {
  // No move event follows once the pointer is outside, so the last hover has to be dropped here.
  if (hoveredDecision_ || hoveredStar_ || hoveredColor_) {
    hoveredDecision_.reset();
    hoveredStar_.reset();
    hoveredColor_.reset();
    update();
  }
}

void CullRedesignedInspector::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) hits_.click(event->position());
}

void CullRedesignedInspector::wheelEvent(QWheelEvent* event) {
  // Pixel deltas, as touchpads may report them, are followed exactly; otherwise a wheel notch of
  // 120 scrolls by 60.
  const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
  const qreal max = std::max<qreal>(contentHeight() - height(), 0);
  // A positive delta means scrolling up, so it lowers the offset, which stays between 0 and the
  // height that does not fit.
  scrollY_ = std::clamp(scrollY_ - delta.y(), 0.0, max);
  update();
  // Accepted even at the ends so that a surrounding view does not scroll instead.
  event->accept();
}

bool CullRedesignedInspector::event(QEvent* event) {
  if (hits_.handleToolTip(this, event)) return true;
  return QWidget::event(event);
}
