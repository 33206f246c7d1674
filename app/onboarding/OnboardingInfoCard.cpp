/*
 * Paints a card with an icon, a title, an optional pill and wrapped detail text, which grows
 * slightly while the pointer is over it. The height reported to the layout and the painting are
 * built from the same helpers, so paintEvent() must stack its blocks in the order and with the
 * gaps that contentHeight() adds up; a change to one needs the same change in the other. Hovering
 * changes only the painted scale, not the widget's geometry, so neighbouring widgets do not move.
 */
#include "OnboardingInfoCard.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr int kHoverMs = 160;
constexpr qreal kPillInsetX = 8;
constexpr qreal kPillInsetY = 3;

QFont titleFont(qreal size) { return DS::Font::system(size, QFont::DemiBold); }
QFont detailFont(qreal size) { return DS::Font::system(size); }
QFont pillFont() { return DS::Font::system(11, QFont::DemiBold); }

}  // namespace

// Uses Style's own default values. Changing those defaults also alters the other two styles
// wherever they do not set a field themselves.
OnboardingInfoCard::Style OnboardingInfoCard::shortcutStyle() { return {}; }

OnboardingInfoCard::Style OnboardingInfoCard::highlightStyle() {
  Style s;
  s.iconSize = 13.5;
  s.titleSize = 12.5;
  s.spacing = 6;
  s.minHeight = 108;
  s.hoverScale = 1.015;
  return s;
}

OnboardingInfoCard::Style OnboardingInfoCard::workspaceStyle() {
  Style s;
  s.iconSize = 14;
  s.titleSize = 12.5;
  s.iconOnOwnLine = true;
  s.spacing = 5;
  s.detailSize = 10.5;
  s.lineSpacing = 0;
  s.detailMaxLines = 2;
  s.padding = 11;
  s.minHeight = 74;
  s.hoverScale = 1.02;
  return s;
}

OnboardingInfoCard::OnboardingInfoCard(const Style& style, const QString& icon, const QString& title,
                                       const QString& detail, const QString& pill, QWidget* parent)
    : QWidget(parent),
      style_(style),
      icon_(icon),
      title_(title),
      detail_(detail),
      pill_(pill) {
  // The margins add the card's padding to the kRoom band around it, so the width less the margins
  // is the text width. heightForWidth() and detailLines() rely on this to wrap the text as
  // paintEvent() does.
  setContentsMargins(kRoom + style.padding, kRoom + style.padding, kRoom + style.padding, kRoom + style.padding);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Layouts consult heightForWidth() only when the size policy carries this flag; without it a
  // narrow card would not get the height its extra lines need.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAttribute(Qt::WA_Hover);
  scaleAnimation_.setDuration(kHoverMs);
  scaleAnimation_.setEasingCurve(QEasingCurve::OutQuad);
  connect(&scaleAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    scale_ = v.toReal();
    update();
  });
  // Colours are looked up at each paint, so a repaint is enough to follow an appearance change.
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

qreal OnboardingInfoCard::headerHeight() const {
  const qreal title = DS::Font::lineHeight(titleFont(style_.titleSize));
  if (style_.iconOnOwnLine) return style_.iconSize * 1.2 + style_.spacing + title;
  return std::max(style_.iconSize * 1.2, title);
}

qreal OnboardingInfoCard::pillHeight() const { return DS::Font::lineHeight(pillFont()) + 2 * kPillInsetY; }

// Breaks the detail text into lines for a given width and works out their total height. Measuring
// and painting both call it, so they agree on the breaks. An empty text or a width of zero or less
// gives no lines, and callers then leave out the gap above as well.
OnboardingInfoCard::Lines OnboardingInfoCard::layoutDetail(qreal width) const {
  Lines lines;
  if (detail_.isEmpty() || width <= 0) return lines;
  const QFont font = detailFont(style_.detailSize);
  QTextLayout layout(detail_, font);
  QTextOption option;
  // Breaks between words where possible, but also inside a word too long for the line, which would
  // otherwise run past the card's edge.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal lineHeight = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    lineHeight = std::max(lineHeight, line.height());
    // With a limit of 2, the first pass finds no stored line and keeps a normal one; the second
    // finds one stored, takes all text from there on and stops. Text that already fits is not
    // shortened. A limit of 0 means as many lines as needed.
    if (style_.detailMaxLines > 0 && lines.text.size() == style_.detailMaxLines - 1) {
      // The last line allowed takes the rest, cut with an ellipsis.
      const QString rest = detail_.mid(line.textStart());
      lines.text << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
      break;
    }
    lines.text << detail_.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  const qsizetype n = lines.text.size();
  // Every line counts as tall as the tallest, and spacing falls only between lines: three lines of
  // 14 with spacing 2 make 3 * 14 + 2 * 2 = 46.
  lines.height = n * lineHeight + std::max<qsizetype>(0, n - 1) * style_.lineSpacing;
  return lines;
}

QStringList OnboardingInfoCard::detailLines() const {
  const QMargins m = contentsMargins();
  return layoutDetail(width() - m.left() - m.right()).text;
}

// Each optional block brings its own gap above it, so a missing pill or detail leaves no empty
// space.
qreal OnboardingInfoCard::contentHeight(qreal width) const {
  qreal h = headerHeight();
  if (!pill_.isEmpty()) h += style_.spacing + pillHeight();
  const Lines lines = layoutDetail(width);
  if (!lines.text.isEmpty()) h += style_.spacing + lines.height;
  return h;
}

int OnboardingInfoCard::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  const int room = 2 * kRoom;
  // The minimum applies to the card with its padding, not to the content. In the workspace style,
  // content of 40 needs 40 + 22 = 62 and is raised to 74, while content of 60 gives 82.
  const qreal card = std::max(style_.minHeight, contentHeight(width - m.left() - m.right()) + 2 * style_.padding);
  // Rounded up so that fractional font heights do not cut off the last line.
  return int(std::ceil(card)) + room;
}

QSize OnboardingInfoCard::sizeHint() const {
  const int w = 260;
  return {w, heightForWidth(w)};
}

QSize OnboardingInfoCard::minimumSizeHint() const { return {80, 0}; }

void OnboardingInfoCard::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  // With reduced motion the target is 1.0 even while hovered, so the card does not grow at all.
  const qreal target = hovered && !Appearance::shared().reduceMotion() ? style_.hoverScale : 1.0;
  // Stopped before either branch, so an animation still running cannot overwrite a scale set
  // directly below.
  scaleAnimation_.stop();
  if (Appearance::shared().reduceMotion()) {
    scale_ = target;
    update();
    return;
  }
  // Starts from the scale now shown, not from 1.0: a pointer leaving halfway, at 1.01, shrinks the
  // card from 1.01 without a jump.
  scaleAnimation_.setStartValue(scale_);
  scaleAnimation_.setEndValue(target);
  scaleAnimation_.start();
}

void OnboardingInfoCard::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHovered(true);
}

void OnboardingInfoCard::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovered(false);
}

QRectF OnboardingInfoCard::cardRect() const { return QRectF(rect()).adjusted(kRoom, kRoom, -kRoom, -kRoom); }

void OnboardingInfoCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = cardRect();
  // Scales about the card's centre. A card 200 wide at 1.02 extends 2 pixels past each side, into
  // the kRoom band; beyond the widget's edge it would be clipped.
  if (scale_ != 1) {
    p.translate(card.center());
    p.scale(scale_, scale_);
    p.translate(-card.center());
  }
  DSSurface::card(DS::Radius::card, false).paint(p, card);

  const QRectF content = card.adjusted(style_.padding, style_.padding, -style_.padding, -style_.padding);
  const QColor accent = DS::Color::accent.current();
  const QFont title = titleFont(style_.titleSize);
  const qreal titleLine = DS::Font::lineHeight(title);
  qreal y = content.top();
  const qreal icon = style_.iconSize * 1.2;
  if (style_.iconOnOwnLine) {
    SymbolRegistry::paint(p, QRectF(content.left(), y, icon, icon), icon_, accent);
    y += icon + style_.spacing;
    p.setFont(title);
    p.setPen(DS::System::label.current());
    p.drawText(QRectF(content.left(), y, content.width(), titleLine), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(title).elidedText(title_, Qt::ElideRight, content.width()));
    y += titleLine;
  } else {
    const qreal row = headerHeight();
    // Centres the icon in the row: a 16.2 icon in a row of 20 starts 1.9 below the top.
    SymbolRegistry::paint(p, QRectF(content.left(), y + (row - icon) / 2, icon, icon), icon_, accent);
    const qreal textX = content.left() + icon + 7;
    p.setFont(title);
    p.setPen(DS::System::label.current());
    p.drawText(QRectF(textX, y, content.right() - textX, row), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(title).elidedText(title_, Qt::ElideRight, content.right() - textX));
    y += row;
  }
  if (!pill_.isEmpty()) {
    y += style_.spacing;
    const QFont font = pillFont();
    // The pill is as wide as its text plus both insets, but no wider than the content; a text that
    // then does not fit is elided below.
    const qreal w = std::min(content.width(), QFontMetricsF(font).horizontalAdvance(pill_) + 2 * kPillInsetX);
    const QRectF pill(content.left(), y, w, pillHeight());
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::accentSoft.current());
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setFont(font);
    p.setPen(accent);
    p.drawText(pill.adjusted(kPillInsetX, 0, -kPillInsetX, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(pill_, Qt::ElideRight, pill.width() - 2 * kPillInsetX));
    y += pill.height();
  }
  const Lines lines = layoutDetail(content.width());
  if (lines.text.isEmpty()) return;
  y += style_.spacing;
  const QFont font = detailFont(style_.detailSize);
  // Recovers the height of one line by undoing the sum in layoutDetail(): (46 - 2 * 2) / 3 = 14.
  // The text therefore fills exactly the height that was reserved for it.
  const qreal line = lines.text.size() ? (lines.height - (lines.text.size() - 1) * style_.lineSpacing) / lines.text.size() : 0;
  p.setFont(font);
  p.setPen(DS::System::secondaryLabel.current());
  for (const QString& text : lines.text) {
    p.drawText(QRectF(content.left(), y, content.width(), line), Qt::AlignLeft | Qt::AlignVCenter, text);
    y += line + style_.lineSpacing;
  }
}
