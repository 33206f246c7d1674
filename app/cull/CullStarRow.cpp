/*
 * Shows the current photo's rating as five clickable stars and a clear field, and passes changes
 * to the store. The widget keeps no rating of its own: it reads the store whenever it needs one
 * and repaints when the store or the shortcut keys signal a change. starRect() and clearRect() are
 * the one geometry behind painting, clicks, tooltips and accessibility, and clicks and assistive
 * presses both end in press().
 */
#include "CullStarRow.h"

#include "CullShortcutSettings.h"
#include "NativeCullStore.h"

#include "design/DS.h"
#include "design/SymbolRegistry.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>

namespace {
constexpr qreal kCaption = 34, kSpacing = 4, kClear = 22;
CullShortcutAction ratingAction(int star) {
  // Relies on the rating actions being consecutive: rating0 has the value 5, so 3 stars give 8,
  // which is rating3.
  return static_cast<CullShortcutAction>(static_cast<int>(CullShortcutAction::rating0) + star);
}
}  // namespace

CullStarRow::CullStarRow(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent)
    : QWidget(parent), store_(store), shortcuts_(shortcuts) {
  setObjectName(QStringLiteral("cull.starRow"));
  DSAccessibleItems::install();
  setFixedHeight(24);
  // The photo shown can change through any of these store signals. qOverload<> picks the update()
  // without arguments, since QWidget has several.
  connect(&store, &NativeCullStore::currentChanged, this, qOverload<>(&QWidget::update));
  connect(&store, &NativeCullStore::currentPhotoPathChanged, this, qOverload<>(&QWidget::update));
  connect(&store, &NativeCullStore::selectedGroupIDChanged, this, qOverload<>(&QWidget::update));
  connect(&shortcuts, &CullShortcutSettings::keysChanged, this, qOverload<>(&QWidget::update));
}

qint64 CullStarRow::rating() const {
  const CullPhoto* photo = store_.currentPhoto();
  // No current photo reads as 0, the same as an unrated one.
  return photo ? photo->rating : 0;
}

QString CullStarRow::starToolTip(int star) const {
  return QStringLiteral("%1 星 · ").arg(star) + shortcuts_.displayKey(ratingAction(star));
}

QString CullStarRow::clearToolTip() const {
  return QStringLiteral("清除评分 · ") + shortcuts_.displayKey(CullShortcutAction::rating0);
}

void CullStarRow::press(int star) {
  // Pressing the star that equals the present rating takes the rating away: at 3 stars, star 3
  // clears it, while star 2 lowers it to 2.
  if (star == 0 || (store_.currentPhoto() && rating() == star)) {
    store_.setRating(0);
  } else {
    store_.setRating(star);
  }
}

QRectF CullStarRow::starRect(int star) const {
  // Six gaps: one after the caption, four between the stars and one before the clear field. At a
  // width of 300 the room is 300 - 34 - 22 - 24 = 220, so each star is 44 wide; star 1 starts at
  // 38, star 5 ends at 274 and the clear field starts at 278.
  const qreal room = width() - kCaption - kClear - 6 * kSpacing;
  // Stars stop shrinking at 12, the side of the symbol painted in them; that is reached at a width
  // of 140.
  const qreal w = std::max<qreal>(12, room / 5);
  return QRectF(kCaption + kSpacing + (star - 1) * (w + kSpacing), 0, w, 24);
}

std::vector<DSAccessibleItem> CullStarRow::accessibleItems() const {
  std::vector<DSAccessibleItem> items;
  for (int n = 1; n <= 5; ++n) {
    DSAccessibleItem star;
    star.key = QString::number(n);
    star.name = QStringLiteral("%1 星").arg(n);
    star.description = starToolTip(n);
    // Rounded outwards to whole pixels, so the accessible area covers the entire painted star.
    star.rect = starRect(n).toAlignedRect();
    star.value = isFilled(n) ? QStringLiteral("已点亮") : QString();
    // The closure may be kept longer than the widget lives, so it holds a QPointer and does
    // nothing once the widget is gone. The cast is needed because this method is const while
    // press() is not.
    star.press = [self = QPointer<const CullStarRow>(this), n] {
      if (self) const_cast<CullStarRow*>(self.data())->press(n);
    };
    items.push_back(star);
  }
  DSAccessibleItem clear;
  clear.key = QStringLiteral("clear");
  clear.name = QStringLiteral("清除评分");
  clear.description = clearToolTip();
  clear.rect = clearRect().toAlignedRect();
  clear.press = [self = QPointer<const CullStarRow>(this)] {
    if (self) const_cast<CullStarRow*>(self.data())->press(0);
  };
  items.push_back(clear);
  return items;
}

QRectF CullStarRow::clearRect() const { return QRectF(width() - kClear, 0, kClear, 24); }

void CullStarRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (int n = 1; n <= 5; ++n) {
    // Stars are 4 apart, so one release matches at most one of them, and a release in a gap
    // between them changes nothing.
    if (starRect(n).contains(event->position())) press(n);
  }
  if (clearRect().contains(event->position())) press(0);
}

bool CullStarRow::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QString text;
    for (int n = 1; n <= 5; ++n) {
      if (starRect(n).contains(help->pos())) text = starToolTip(n);
    }
    if (clearRect().contains(help->pos())) text = clearToolTip();
    if (text.isEmpty()) {
      // Moving onto the caption or a gap takes down a tip left from a star.
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), text, this);
    }
    // The event is used up here, so QWidget does not also look for a tooltip of its own.
    return true;
  }
  return QWidget::event(event);
}

void CullStarRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(DS::System::secondaryLabel.current());
  p.setFont(DS::Font::system(9.5));
  p.drawText(QRectF(0, 0, kCaption, 24), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("评分"));
  QColor fill = palette().color(QPalette::Base);
  fill.setAlphaF(0.45f);
  QColor empty = DS::System::secondaryLabel.current();
  // Scales the alpha the label colour already has, keeping unlit stars fainter than the caption in
  // whichever appearance is current.
  empty.setAlphaF(empty.alphaF() * 0.55f);
  for (int n = 1; n <= 5; ++n) {
    const QRectF r = starRect(n);
    QPainterPath shape;
    shape.addRoundedRect(r, 6, 6);
    p.fillPath(shape, fill);
    const bool lit = isFilled(n);
    SymbolRegistry::paint(p, QRectF(r.center().x() - 6, r.center().y() - 6, 12, 12),
                          lit ? QStringLiteral("star.fill") : QStringLiteral("star"),
                          lit ? DS::System::orange.current() : empty);
  }
  p.setPen(DS::System::secondaryLabel.current());
  p.setFont(DS::Font::system(9, QFont::Normal, DS::Font::Design::Monospaced));
  // The clear field shows its shortcut key instead of a symbol, so a rebound key appears here
  // after keysChanged triggers the repaint.
  p.drawText(clearRect(), Qt::AlignCenter, shortcuts_.displayKey(CullShortcutAction::rating0));
}
