/*
 * Shows one shared ring as an overlay widget that moves from control to control. An event filter
 * on the application notes whether a key or a mouse button came last and, when the focus arrives
 * somewhere, decides whether that widget gets the ring; the ring then becomes its sibling and
 * follows its moves, resizes and visibility. Settings for a single control are kept as dynamic
 * properties on it and read when the ring is placed or painted. No shared ring appears until
 * install() has run with the application object in existence.
 */
#include "DSFocusRing.h"

#include "DS.h"
#include "DSLayoutStyle.h"
#include "DSSurface.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QWidget>

namespace {

constexpr const char* kDrawnBy = "dsFocusRingDrawnBy";
constexpr const char* kRadius = "dsFocusRingRadius";
constexpr const char* kInset = "dsFocusRingInset";
constexpr qreal kWidth = 2.5;  // the ring's line, laid just outside the control's outline
constexpr int kReach = 4;      // how far past the control the ring's widget reaches

QColor ringColor() { return DS::Color::accent.withOpacity(0.85).current(); }

// A read-only edit counts as an ordinary control, ringed only after a key; a spin box counts as
// text input either way.
bool isTextInput(const QWidget* w) {
  if (auto* edit = qobject_cast<const QLineEdit*>(w)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<const QTextEdit*>(w)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(w)) return !edit->isReadOnly();
  return qobject_cast<const QAbstractSpinBox*>(w) || (qobject_cast<const QComboBox*>(w) && static_cast<const QComboBox*>(w)->isEditable());
}

// The control's visible shape in its parent: its geometry less the room it keeps for a shadow.
QRect outlineOf(const QWidget* control) {
  // A control without the property yields zero margins here.
  const QMargins inset = control->property(kInset).value<QMargins>();
  return control->geometry().marginsRemoved(DSLayoutStyle::room(control)).marginsRemoved(inset);
}

// The ring's widget: a sibling laid over the control, reaching a little past it, transparent to
// the pointer.
class Ring : public QWidget {
 public:
  // Clicks have to reach the control underneath, and the ring must not take the focus from the
  // very control it marks.
  Ring() {
    setObjectName(QStringLiteral("ds.focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
  }

  void around(QWidget* control) {
    control_ = control;
    // A sibling and not a child, because a child would be clipped to the control while the line
    // lies outside it. setParent() hides a widget, so follow() has to show it again.
    if (parentWidget() != control->parentWidget()) setParent(control->parentWidget());
    follow();
  }

  void follow() {
    // control_ turns null by itself when the control is destroyed, and isVisible() is also false
    // when a parent is hidden.
    if (!control_ || !control_->isVisible() || !parentWidget()) {
      hide();
      return;
    }
    const QRect outline = outlineOf(control_);
    // A control at (10, 10) of 80 by 30, with no room or inset, gets a ring widget at (6, 6) of 88
    // by 38, cut to what lies within the parent.
    setGeometry(outline.adjusted(-kReach, -kReach, kReach, kReach) & parentWidget()->rect());
    show();
    raise();
    update();
  }

  QWidget* control() const { return control_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!control_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // outlineOf() answers in the parent's coordinates; taking off the ring's own position turns
    // them into the painter's.
    const QRectF outline(outlineOf(control_).translated(-pos()));
    const QVariant set = control_->property(kRadius);
    const qreal half = outline.height() / 2;
    // A radius never set falls back to the design's control radius, at most half the height.
    // kCapsule is negative and is replaced below by half the height: 15 for an outline 30 high.
    qreal radius = set.isValid() ? set.toReal() : std::min<qreal>(DS::Radius::control, half);
    if (radius < 0) radius = half;
    // Just outside the outline; where the parent ends first, on the outline's edge.
    QRectF ring = outline.adjusted(-kWidth / 2, -kWidth / 2, kWidth / 2, kWidth / 2);
    ring &= QRectF(rect()).adjusted(kWidth / 2, kWidth / 2, -kWidth / 2, -kWidth / 2);
    p.setPen(QPen(ringColor(), kWidth));
    p.setBrush(Qt::NoBrush);
    // The middle of the line runs 1.25 outside the outline, so the radius grows by as much to keep
    // both curves parallel: 8 becomes 9.25, held to half the ring's shorter side.
    const qreal r = std::min(radius + kWidth / 2, std::min(ring.width(), ring.height()) / 2);
    p.drawRoundedRect(ring, r, r);
  }

 private:
  QPointer<QWidget> control_;
};

class Tracker : public QObject {
 public:
  static Tracker& shared() {
    static Tracker* tracker = new Tracker;  // lives as long as the application
    return *tracker;
  }

  void start() {
    // Without an application nothing is marked as started, so a later call can still succeed; once
    // started, further calls do not install the filter again.
    if (started_ || !qApp) return;
    started_ = true;
    qApp->installEventFilter(this);
    // When no widget has the focus any more, no FocusIn arrives to move the ring, so it is hidden
    // from here.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (!now && ring_) ring_->hide();
    });
  }

  // A hidden ring still remembers its last control, so its visibility has to be asked as well.
  QWidget* ringed() const { return ring_ && ring_->isVisible() ? ring_->control() : nullptr; }
  bool keyboard() const { return keyboard_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      // An application's filter sees the press before its receiver does, so a handler that moves
      // the focus on a key already finds the flag set.
      case QEvent::KeyPress: keyboard_ = true; break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: keyboard_ = false; break;
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ZOrderChange:
        if (ring_ && watched == ring_->control() && watched != ring_.data()) ring_->follow();
        break;
      case QEvent::ParentChange:
        // follow() alone would leave the ring in the old parent, with coordinates that belong to
        // the new one; place() moves it over.
        if (ring_ && watched == ring_->control()) place(static_cast<QWidget*>(watched));
        break;
      case QEvent::Polish:
        // A page's scroll area is no stop of Tab (the controls in it are): a click still gives
        // it the keys that scroll it.
        if (watched->metaObject() == &QScrollArea::staticMetaObject) {
          // The test above matches QScrollArea itself and not its subclasses, and only a
          // StrongFocus policy is changed, so another policy set earlier stays.
          auto* area = static_cast<QScrollArea*>(watched);
          if (area->focusPolicy() == Qt::StrongFocus) area->setFocusPolicy(Qt::ClickFocus);
        }
        break;
      case QEvent::FocusIn:
        // Only the widget Qt names as focused counts; a FocusIn delivered to another object must
        // not move the ring.
        if (watched == QApplication::focusWidget()) {
          const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
          // A click gives a button the focus before anyone hears of the press itself.
          if (reason == Qt::MouseFocusReason) keyboard_ = false;
          if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            keyboard_ = true;
          place(static_cast<QWidget*>(watched));
        }
        break;
      case QEvent::EnabledChange:
        if (watched == QApplication::focusWidget()) place(static_cast<QWidget*>(watched));
        break;
      default: break;
    }
    // The filter only watches: returning true would keep the event from its receiver.
    return false;
  }

 private:
  // The ring needs a parent to share with the control, which rules out windows and parentless
  // widgets. Text inputs qualify after a click too, other controls only while a key came last.
  bool wanted(QWidget* w) const {
    if (!w || w->isWindow() || !w->parentWidget() || w->focusPolicy() == Qt::NoFocus) return false;
    if (w->property(kDrawnBy).toBool()) return false;
    return isTextInput(w) || keyboard_;
  }

  void place(QWidget* now) {
    if (!wanted(now)) {
      if (ring_) ring_->hide();
      return;
    }
    // The ring is deleted along with the parent it was last placed in; ring_ then reads null and a
    // new ring is made.
    if (!ring_) ring_ = new Ring;
    ring_->around(now);
  }

  bool started_ = false;
  bool keyboard_ = false;
  QPointer<Ring> ring_;
};

}  // namespace

void DSFocusRing::paint(QPainter& painter, const QRectF& rect, qreal cornerRadius) {
  DSSurface::strokeInside(painter, rect, cornerRadius, DS::Color::accent.withOpacity(0.75).current(), 1.25);
}

void DSFocusRing::install() { Tracker::shared().start(); }

void DSFocusRing::drawnBy(QWidget* control) {
  if (control) control->setProperty(kDrawnBy, true);
}

// Only stores the shape and repaints nothing: a ring already on screen takes it up when it is next
// placed or painted.
void DSFocusRing::setShape(QWidget* control, qreal cornerRadius, const QMargins& inset) {
  if (!control) return;
  control->setProperty(kRadius, cornerRadius);
  control->setProperty(kInset, QVariant::fromValue(inset));
}

QWidget* DSFocusRing::ringedControl() { return Tracker::shared().ringed(); }

bool DSFocusRing::keyboardDriven() { return Tracker::shared().keyboard(); }
