/*
 * Shows a job's state as a capsule of orb, text and percentage. Each setter stores its value,
 * passes it to the child widget concerned and ends in relayout(), which places the children and
 * asks the parent layout for a new size. The capsule and the text are painted here, while the orb
 * and the counter are child widgets. Size hint, layout and painting share the same paddings and
 * must change together.
 */
#include "DSInlineAIStatusPill.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSFluidOrbView.h"
#include "design/DSOdometerCounter.h"
#include "design/DSSurface.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kPadH = 11;
constexpr qreal kPadV = 6;
constexpr qreal kOrb = 15;
constexpr qreal kSpacing = 8;
}  // namespace

DSInlineAIStatusPill::DSInlineAIStatusPill(const QString& text, std::optional<double> progress, bool isRunning,
                                           QWidget* parent)
    : QWidget(parent),
      text_(text),
      progress_(progress),
      running_(isRunning),
      orb_(new DSFluidOrbView(kOrb, isRunning, DS::Color::accent, this)),
      percent_(new DSOdometerCounter(0, this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  percent_->setFont(DS::Font::system(10.5, QFont::DemiBold, DS::Font::Design::Monospaced));
  percent_->setSuffix(QStringLiteral("%"));
  percent_->setMotion(DSAnimation::spring(0.2, 0.85));
  // The value goes in before relayout(), which measures the counter and reads its text.
  if (progress_) percent_->setValue(percent(*progress_));
  relayout();
}

int DSInlineAIStatusPill::percent(double progress) {
  return progress >= 0 ? int(std::trunc(std::min(progress, 1.0) * 100)) : 0;
}

std::optional<QString> DSInlineAIStatusPill::percentText() const {
  if (!showsPercent()) return std::nullopt;
  return percent_->text();
}

void DSInlineAIStatusPill::setText(const QString& text) {
  text_ = text;
  relayout();
}

void DSInlineAIStatusPill::setProgress(std::optional<double> progress) {
  progress_ = progress;
  // Without a progress the counter keeps its last number, and relayout() hides it.
  if (progress_) percent_->setValue(percent(*progress_));
  relayout();
}

void DSInlineAIStatusPill::setRunning(bool running) {
  running_ = running;
  orb_->configure(kOrb, running, DS::Color::accent);
  relayout();
}

QFont DSInlineAIStatusPill::textFont() const { return DS::Font::system(11, QFont::Medium); }

QSize DSInlineAIStatusPill::sizeHint() const {
  const qreal textW = QFontMetricsF(textFont()).horizontalAdvance(text_);
  qreal w = kPadH + kOrb + kSpacing + textW + kPadH;
  if (showsPercent()) w += kSpacing + percent_->sizeHint().width();
  // The counter's height counts even while it is hidden, so the pill does not change height when
  // the percentage comes or goes.
  const qreal h = kPadV * 2 + std::max({kOrb, DS::Font::lineHeight(textFont()), qreal(percent_->sizeHint().height())});
  return {int(std::ceil(w)), int(std::ceil(h))};
}

void DSInlineAIStatusPill::resizeEvent(QResizeEvent*) { relayout(); }

// Runs after each change of content and on each resize, since the children are placed from the
// current width and height.
void DSInlineAIStatusPill::relayout() {
  // Screen readers hear the status and, while it shows, the percentage.
  const std::optional<QString> percentShown = percentText();
  setAccessibleName(percentShown ? text_ + QLatin1Char(' ') + *percentShown : text_);
  orb_->setGeometry(QRectF(kPadH, (height() - kOrb) / 2, kOrb, kOrb).toAlignedRect());
  percent_->setVisible(showsPercent());
  const QSize ph = percent_->sizeHint();
  percent_->setGeometry(width() - int(kPadH) - ph.width(), (height() - ph.height()) / 2, ph.width(), ph.height());
  updateGeometry();
  update();
}

void DSInlineAIStatusPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  const QRectF r = QRectF(rect());
  const qreal radius = r.height() / 2;
  const QColor fill = ColorMix::faded(DS::Color::accentSoft.resolve(dark), 0.72f);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, radius, radius);
  DSSurface::strokeInside(p, r, radius, DS::Color::accentBorder.resolve(dark), 0.7);

  QColor ink = DS::System::label.resolve(dark);
  // Dividing by 0.85 takes the label's own alpha out before the new one goes on: 0.85 becomes 1
  // and ends at 0.88, and the cap keeps a stronger label at 0.88 too.
  ink.setAlphaF(std::min(1.0f, ink.alphaF() / 0.85f) * 0.88f);  // the primary style at 0.88
  const QFont font = textFont();
  p.setFont(font);
  p.setPen(ink);
  const qreal x = kPadH + kOrb + kSpacing;
  // The text ends where the counter's share begins, and is elided when the pill is narrower than
  // its hint.
  qreal right = r.width() - kPadH;
  if (showsPercent()) right -= kSpacing + percent_->sizeHint().width();
  const QString shown = QFontMetricsF(font).elidedText(text_, Qt::ElideRight, right - x);
  p.drawText(QPointF(x, DS::Font::baselineCentredOn(font, r.height() / 2)), shown);
}
