#include "GalleryFeedbackBanner.h"

#include "design/DS.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QPainter>
#include <QPointer>

namespace {
constexpr qreal kPadH = 16;
constexpr qreal kPadV = 10;
constexpr qreal kSymbol = 14;
constexpr qreal kSpacing = 9;
constexpr qreal kMaxTextWidth = 520;
constexpr qreal kShadow = 20;  // room for the shadow below and beside the capsule

QFont textFont() { return DS::Font::system(12, QFont::Medium); }
}  // namespace

QString GalleryFeedbackBanner::symbol(GalleryFeedback::Kind kind) {
  switch (kind) {
    case GalleryFeedback::Kind::success: return QStringLiteral("checkmark.circle.fill");
    case GalleryFeedback::Kind::warning: return QStringLiteral("exclamationmark.triangle.fill");
    case GalleryFeedback::Kind::error: return QStringLiteral("xmark.octagon.fill");
    case GalleryFeedback::Kind::info: return QStringLiteral("info.circle.fill");
  }
  return {};
}

DynamicColor GalleryFeedbackBanner::color(GalleryFeedback::Kind kind) {
  switch (kind) {
    case GalleryFeedback::Kind::success: return DS::Color::success;
    case GalleryFeedback::Kind::warning: return DS::Color::accent;
    case GalleryFeedback::Kind::error: return DS::Color::danger;
    case GalleryFeedback::Kind::info: return DS::System::secondaryLabel;
  }
  return DS::System::secondaryLabel;
}

GalleryFeedbackBanner::GalleryFeedbackBanner(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void GalleryFeedbackBanner::setFeedback(const GalleryFeedback& feedback) {
  feedback_ = feedback;
  resize(sizeHint());
  update();
}

QRectF GalleryFeedbackBanner::textRect(qreal width) const {
  // At most two lines.
  const QFontMetricsF fm(textFont());
  const QRectF bounds = fm.boundingRect(QRectF(0, 0, width, 2 * fm.lineSpacing()), Qt::TextWordWrap, feedback_.text);
  return QRectF(0, 0, std::min(bounds.width(), width), std::min(bounds.height(), 2 * fm.lineSpacing()));
}

QSize GalleryFeedbackBanner::sizeHint() const {
  const QRectF text = textRect(kMaxTextWidth);
  const qreal w = 2 * kPadH + kSymbol + kSpacing + text.width();
  const qreal h = 2 * kPadV + std::max(kSymbol, text.height());
  return QSize(int(std::ceil(w + 2 * kShadow)), int(std::ceil(h + 2 * kShadow)));
}

QMargins GalleryFeedbackBanner::shadowMargins() {
  // The shadow falls six points down.
  return QMargins(int(kShadow), int(kShadow) - 6, int(kShadow), int(kShadow) + 6);
}

void GalleryFeedbackBanner::setOpacity(qreal opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void GalleryFeedbackBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity_);
  const QRectF capsule = QRectF(rect()).marginsRemoved(shadowMargins());
  // Shadow: ambient, radius 14, six points down.
  for (int i = 3; i >= 1; --i) {
    QColor shadow = DS::Color::ambientShadow.current();
    shadow.setAlphaF(shadow.alphaF() * 0.18 * i / 3);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    const QRectF s = capsule.translated(0, 6).adjusted(-i * 3, -i * 2, i * 3, i * 3);
    p.drawRoundedRect(s, s.height() / 2, s.height() / 2);
  }
  const DynamicColor kindColor = color(feedback_.kind);
  DSSurface::glassCapsule(kindColor.withOpacity(0.14), false).paint(p, capsule);
  const QRectF icon(capsule.left() + kPadH, capsule.center().y() - kSymbol / 2, kSymbol, kSymbol);
  SymbolRegistry::paint(p, icon, symbol(feedback_.kind), kindColor.current());
  const qreal textLeft = icon.right() + kSpacing;
  const QRectF text(textLeft, capsule.top() + kPadV, capsule.right() - kPadH - textLeft, capsule.height() - 2 * kPadV);
  p.setFont(textFont());
  p.setPen(DS::System::label.current());
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, feedback_.text);
}

namespace {
std::vector<QPointer<QWidget>>& clearances() {
  static std::vector<QPointer<QWidget>> controls;
  return controls;
}
}  // namespace

void GalleryFeedbackBanner::keepClear(QWidget& control) { clearances().emplace_back(&control); }

std::vector<QWidget*> GalleryFeedbackBanner::keptClear() {
  auto& controls = clearances();
  std::erase_if(controls, [](const QPointer<QWidget>& c) { return c.isNull(); });
  std::vector<QWidget*> live;
  for (const auto& c : controls) live.push_back(c.data());
  return live;
}
