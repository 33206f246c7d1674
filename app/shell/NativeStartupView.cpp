/*
 * Shows a pulsing icon over a blurred orb, with a status pill and a note below, on a plain canvas.
 * A looping animation supplies a value from 0 to 1, iconScale turns it into a size, and the icon
 * widget asks for that size each time it paints. The pulse runs only between showEvent and
 * hideEvent. No layout manages the parts: resizeEvent places them.
 */
#include "NativeStartupView.h"

#include "OrvaneAppIcon.h"
#include "design/ToneLabel.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSFluidOrbView.h"
#include "design/DSInlineAIStatusPill.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace {
constexpr int kOrb = 104;
constexpr int kBlur = 26;
constexpr int kSpacing = 18;
constexpr qreal kIcon = 74;

// The application icon, scaled about its centre by the view's pulse.
class PulsingIcon : public QWidget {
 public:
  explicit PulsingIcon(const NativeStartupView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Runs from 74 × 0.97 = 71.78 to 74 × 1.03 = 76.22. The scale is read from the view at each
    // paint, so an animation step needs only an update call.
    const qreal side = kIcon * view_.iconScale();
    const QPointF c = QRectF(rect()).center();
    OrvaneAppIcon::icon().paint(&p, QRectF(c.x() - side / 2, c.y() - side / 2, side, side).toRect());
  }

 private:
  const NativeStartupView& view_;
};
}  // namespace

NativeStartupView::NativeStartupView(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  // The emblem: a blurred, faint orb with the icon over it. It reaches past the orb by the
  // blur's radius, so the glow fades out instead of ending at an edge.
  emblem_ = new QWidget(this);
  emblem_->setFixedSize(kOrb + 2 * kBlur, kOrb + 2 * kBlur);
  emblem_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // A widget can hold only one graphics effect, and setting a second deletes the first. The
  // opacity therefore sits on this wrapper and the blur on the orb inside it.
  auto* glow = new QWidget(emblem_);
  glow->setGeometry(emblem_->rect());
  auto* glowOpacity = new QGraphicsOpacityEffect(glow);
  glowOpacity->setOpacity(0.42);
  glow->setGraphicsEffect(glowOpacity);
  auto* orb = new DSFluidOrbView(kOrb, true, DS::Color::accent, glow);
  orb->setGeometry(kBlur, kBlur, kOrb, kOrb);
  auto* blur = new QGraphicsBlurEffect(orb);
  blur->setBlurRadius(kBlur);
  orb->setGraphicsEffect(blur);
  // Created after the glow, so it is stacked above it, and a child of the emblem and not of the
  // glow, so neither effect touches it.
  icon_ = new PulsingIcon(*this, emblem_);
  icon_->setGeometry(emblem_->rect());
  pill_ = new DSInlineAIStatusPill(kStatusText, std::nullopt, true, this);
  note_ = new ToneLabel(kNoteText, DS::Font::system(11), DS::System::secondaryLabel, this);

  // 1.6 s from 0.97 to 1.03, then back, for ever.
  pulse_.setStartValue(0.0);
  // Start and end are both 0 with the peak halfway, so each loop joins the next without a jump.
  pulse_.setKeyValueAt(0.5, 1.0);
  pulse_.setEndValue(0.0);
  pulse_.setDuration(3200);
  pulse_.setLoopCount(-1);
  connect(&pulse_, &QVariantAnimation::valueChanged, icon_, [this] { icon_->update(); });
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

qreal NativeStartupView::iconScale() const {
  if (!animate_) return 0.97;
  // The easing is applied here, to the value, so that the rise and the fall are each eased. At 400
  // ms the value is 0.25, which eases to about 0.146 and gives a scale of about 0.979; at 800 ms
  // it is 0.5 and the scale is 1.
  const qreal eased = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(pulse_.currentValue().toReal());
  return 0.97 + 0.06 * eased;
}

void NativeStartupView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  animate_ = true;
  // After hideEvent has stopped it, the pulse starts again from the beginning, at 0.97.
  if (pulse_.state() != QAbstractAnimation::Running) pulse_.start();
}

void NativeStartupView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  pulse_.stop();  // nothing to draw while hidden
}

void NativeStartupView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A centred column: orb, pill, note, 18 apart.
  pill_->resize(pill_->sizeHint());
  note_->resize(note_->sizeHint());
  // Counts the bare orb, not the wider emblem. At a height of 600, with a pill of 30 and a note of
  // 14, the total is 184 and top is 208.
  const int total = kOrb + kSpacing + pill_->height() + kSpacing + note_->height();
  const int top = (height() - total) / 2;
  const int cx = width() / 2;
  // The emblem starts one blur radius higher, because the orb is inset by that much. In the same
  // example it goes to 182, which puts the orb at 208, the pill at 330 and the note at 378.
  emblem_->move(cx - emblem_->width() / 2, top - kBlur);
  pill_->move(cx - pill_->width() / 2, top + kOrb + kSpacing);
  note_->move(cx - note_->width() / 2, pill_->y() + pill_->height() + kSpacing);
}

void NativeStartupView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::canvas.current());
}
