/*
 * Paints three flag buttons by hand in one widget and handles their clicks itself, with no child
 * buttons. A button's index ties together its entry in kButtons, its shortcut in kActions and its
 * colour in tint, so the three must keep one order. A click goes through press to the store's
 * setFlag; the widget keeps no state of its own and reads the active look back from the store's
 * current photo at each paint. The store and shortcut signals only schedule that repaint.
 */
#include "CullDecisionButtons.h"

#include "CullShortcutSettings.h"
#include "NativeCullStore.h"

#include "design/DS.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

// The third string is both what press sends to the store and what isActive compares with the
// photo's flag, so a spelling changed here changes both.
const CullDecisionButtons::Button CullDecisionButtons::kButtons[3] = {
    {QStringLiteral("保留"), QStringLiteral("checkmark.circle.fill"), QStringLiteral("pick")},
    {QStringLiteral("淘汰"), QStringLiteral("xmark.circle.fill"), QStringLiteral("reject")},
    {QStringLiteral("未标"), QStringLiteral("circle.dashed"), QStringLiteral("none")},
};

namespace {
constexpr CullShortcutAction kActions[3] = {CullShortcutAction::pick, CullShortcutAction::reject,
                                            CullShortcutAction::none};
QColor tint(int index) {
  if (index == 0) return DS::Color::success.current();
  if (index == 1) return DS::Color::danger.current();
  return DS::System::secondaryLabel.current();
}
}  // namespace

CullDecisionButtons::CullDecisionButtons(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent)
    : QWidget(parent), store_(store), shortcuts_(shortcuts) {
  setObjectName(QStringLiteral("cull.decisionButtons"));
  setMinimumHeight(58);
  connect(&store, &NativeCullStore::currentChanged, this, qOverload<>(&QWidget::update));
  connect(&store, &NativeCullStore::currentPhotoPathChanged, this, qOverload<>(&QWidget::update));
  connect(&store, &NativeCullStore::selectedGroupIDChanged, this, qOverload<>(&QWidget::update));
  connect(&shortcuts, &CullShortcutSettings::keysChanged, this, qOverload<>(&QWidget::update));
}

// Without a current photo no button is active, and a flag that equals none of the three strings
// also leaves them all plain.
bool CullDecisionButtons::isActive(int index) const {
  const CullPhoto* photo = store_.currentPhoto();
  return photo && photo->flag == kButtons[index].flag;
}

QString CullDecisionButtons::keyText(int index) const { return shortcuts_.displayKey(kActions[index]); }

QRectF CullDecisionButtons::buttonRect(int index) const {
  const qreal w = (width() - 2 * 7.0) / 3;
  return QRectF(index * (w + 7), 0, w, height());
}

void CullDecisionButtons::press(int index) { store_.setFlag(kButtons[index].flag); }

// A release in the gap between two buttons lies in no rectangle and does nothing.
void CullDecisionButtons::mouseReleaseEvent(QMouseEvent* event) {
  for (int i = 0; i < 3; ++i) {
    if (event->button() == Qt::LeftButton && buttonRect(i).contains(event->position())) press(i);
  }
}

void CullDecisionButtons::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 3; ++i) {
    const QRectF r = buttonRect(i).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool active = isActive(i);
    const QColor color = tint(i);
    QPainterPath shape;
    shape.addRoundedRect(r, 8, 8);
    QColor fill = active ? color : palette().color(QPalette::Base);
    fill.setAlphaF(active ? 0.12f : 0.55f);
    p.fillPath(shape, fill);
    QColor stroke = active ? color : DS::System::label.current();
    stroke.setAlphaF(active ? 0.45f : 0.06f);
    DSSurface::strokeInside(p, r, 8, stroke, 0.8);
    const QColor ink = active ? color : DS::System::secondaryLabel.current();
    const qreal top = r.top() + 7;
    SymbolRegistry::paint(p, QRectF(r.center().x() - 8, top, 16, 16), kButtons[i].symbol, ink);
    p.setPen(ink);
    p.setFont(DS::Font::system(9.5, QFont::Medium));
    p.drawText(QRectF(r.left(), top + 19, r.width(), 14), Qt::AlignCenter, kButtons[i].title);
    p.setPen(DS::System::tertiaryLabel.current());
    p.setFont(DS::Font::system(7.5, QFont::Normal, DS::Font::Design::Monospaced));
    p.drawText(QRectF(r.left(), top + 34, r.width(), 10), Qt::AlignCenter, keyText(i));
  }
}
