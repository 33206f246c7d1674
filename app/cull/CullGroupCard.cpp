/*
 * Paints one group as a card straight onto the caller's painter and supplies the texts, colours
 * and score it needs. paint() works from back to front: background, cover, shade, capsules, then
 * the info rows, and the border last. Heights are fixed steps that fit within kHeight, while
 * widths are measured from the fonts. It keeps no state, so the caller passes in the cover, the
 * failure flag and the spinner position.
 */
#include "CullGroupCard.h"

#include "CullAIVerdict.h"
#include "CullPhotoImage.h"
#include "CullSignalDisplays.h"

#include "design/DS.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QApplication>

namespace {

QColor withAlpha(QColor c, qreal a) {
  c.setAlphaF(float(a));
  return c;
}

// A capsule with a symbol and a label, white on the colour; returns its width.
qreal capsule(QPainter& p, QPointF topLeft, qreal height, const QString& symbol, qreal symbolSize, const QString& text,
              const QFont& font, const QColor& fill, qreal padding, const QString& prefix = {}) {
  // The width is summed from the parts present, and the 4 is the gap after the prefix or symbol,
  // so a missing part leaves no gap.
  const QFontMetricsF fm(font);
  const qreal prefixWidth = prefix.isEmpty() ? 0 : fm.horizontalAdvance(prefix) + 4;
  const qreal symbolWidth = symbol.isEmpty() ? 0 : symbolSize + 4;
  const qreal width = 2 * padding + prefixWidth + symbolWidth + fm.horizontalAdvance(text);
  const QRectF r(topLeft, QSizeF(width, height));
  QPainterPath shape;
  shape.addRoundedRect(r, height / 2, height / 2);
  p.fillPath(shape, fill);
  const QColor ink = withAlpha(Qt::white, 0.95);
  p.setFont(font);
  p.setPen(ink);
  qreal x = r.left() + padding;
  if (!prefix.isEmpty()) {
    p.drawText(QRectF(x, r.top(), prefixWidth, height), Qt::AlignVCenter | Qt::AlignLeft, prefix);
    x += prefixWidth;
  }
  if (!symbol.isEmpty()) {
    SymbolRegistry::paint(p, QRectF(x, r.center().y() - symbolSize / 2, symbolSize, symbolSize), symbol, ink);
    x += symbolWidth;
  }
  p.drawText(QRectF(x, r.top(), r.right() - x, height), Qt::AlignVCenter | Qt::AlignLeft, text);
  return width;
}

}  // namespace

CullGroupCard::Pill CullGroupCard::statusPill(CullFlagState state) {
  switch (state) {
    case CullFlagState::unreviewed:
      return {QStringLiteral("circle.dashed"), QStringLiteral("未审"), Qt::black};
    case CullFlagState::reviewed:
      return {QStringLiteral("checkmark.circle"), QStringLiteral("已审"), DS::System::orange.current()};
    case CullFlagState::picked:
      return {QStringLiteral("checkmark.circle.fill"), QStringLiteral("保留"), DS::Color::success.current()};
    case CullFlagState::rejected:
      break;
  }
  return {QStringLiteral("xmark.circle.fill"), QStringLiteral("淘汰"), DS::Color::danger.current()};
}

QString CullGroupCard::titleWord(const QString& title) {
  // Skipping empty parts keeps a trailing space from giving an empty word; a title of spaces alone
  // comes back as it is.
  const QStringList parts = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return parts.isEmpty() ? title : parts.last();
}

QString CullGroupCard::toolTip(const CullGroup& group) {
  return group.analysis ? group.analysis->bestReason : QStringLiteral("打开 ") + group.title;
}

QString CullGroupCard::trashTitle(const CullGroup& group) {
  // Counts the photos held, not group.count; with 0 or 1 the title names no number.
  const auto n = qint64(group.photos.size());
  return n < 2 ? QStringLiteral("移到回收站…") : QStringLiteral("移到回收站（%1 张）…").arg(n);
}

std::optional<double> CullGroupCard::bestScore(const CullGroup& group) {
  std::optional<double> best;
  for (const CullPhoto& photo : group.photos) {
    // The first score is taken whatever its value, so scores of 0 or below still count; photos
    // without one are passed over.
    if (photo.analysisScore && (!best || *photo.analysisScore > *best)) best = photo.analysisScore;
  }
  return best;
}

CullGroupCard::Border CullGroupCard::border(const CullGroup& group, bool current) {
  // The current group's border hides its flag state, as this comes before the switch.
  if (current) return {DS::System::orange.current(), 1.4};
  switch (group.flagState()) {
    case CullFlagState::unreviewed:
      return {withAlpha(DS::System::label.current(), 0.07), 0.8};
    case CullFlagState::reviewed:
      return {withAlpha(DS::System::label.current(), 0.1), 0.8};
    case CullFlagState::picked:
      return {withAlpha(DS::Color::success.current(), 0.55), 0.8};
    case CullFlagState::rejected:
      break;
  }
  return {withAlpha(DS::Color::danger.current(), 0.5), 0.8};
}

void CullGroupCard::paint(QPainter& p, const QRectF& rect, const CullGroup& group, bool current, const QImage& cover,
                          bool coverFailed, int spinnerLead) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(rect, kRadius, kRadius);
  p.fillPath(shape, withAlpha(QApplication::palette().color(QPalette::Base), 0.62));
  // Cuts the cover and shade to the rounded corners; lifted again before the border is drawn.
  p.setClipPath(shape);

  const QRectF coverRect(rect.topLeft(), QSizeF(rect.width(), kCoverHeight));
  const CullPhoto* best = group.bestPhoto();
  if (best) {
    CullPhotoImage::paint(p, coverRect, cover, coverFailed, CullPhotoImage::ContentMode::fill, 1, spinnerLead);
  } else {
    p.fillRect(coverRect, cullcolor::quaternaryLabel().current());
  }
  // Fades out at the middle of the cover, where the filled half ends, so no edge shows: 71 of 142
  // high.
  QLinearGradient shade(coverRect.topLeft(), QPointF(coverRect.left(), coverRect.center().y()));
  shade.setColorAt(0, withAlpha(Qt::black, 0.18));
  shade.setColorAt(1, Qt::transparent);
  p.fillRect(QRectF(coverRect.topLeft(), QSizeF(coverRect.width(), coverRect.height() / 2)), shade);

  const Pill pill = statusPill(group.flagState());
  const QFont pillFont = DS::Font::system(8, QFont::DemiBold);
  qreal x = coverRect.left() + 8;
  // x moves past the pill and a gap of 5. The RAW capsule is 16 high at 8.5, which centres it on
  // this one, 17 high at 8: both at 16.5.
  x += capsule(p, {x, coverRect.top() + 8}, 17, pill.symbol, 8, pill.label, pillFont, withAlpha(pill.color, 0.62), 6) + 5;
  if (group.rawCount >= 1) {
    capsule(p, {x, coverRect.top() + 8.5}, 16, {}, 0, QStringLiteral("RAW %1").arg(group.rawCount), pillFont,
            withAlpha(Qt::black, 0.48), 5);
  }
  if (group.analysis && best) {
    const CullAIVerdict verdict = best->aiVerdict();
    const QFont badgeFont = DS::Font::system(8.5, QFont::DemiBold);
    const QFontMetricsF fm(badgeFont);
    // The badge is set from the right, so its width is needed before capsule() measures it. This
    // sum must match the one there: 12 is twice the padding of 6, then prefix, 4, symbol 7.5, 4
    // and title. A changed argument below needs the same change here, or the badge shifts off its
    // margin of 8.
    const qreal width = 12 + fm.horizontalAdvance(QStringLiteral("栈顶")) + 4 + 7.5 + 4 +
                        fm.horizontalAdvance(cullverdict::title(verdict));
    capsule(p, {coverRect.right() - 8 - width, coverRect.top() + 8}, 17, cullverdict::icon(verdict), 7.5,
            cullverdict::title(verdict), badgeFont, withAlpha(cullverdict::tint(verdict).current(), 0.62), 6,
            QStringLiteral("栈顶"));
  }

  // Info block.
  const qreal left = rect.left() + 10, right = rect.right() - 10;
  // The rows start 150 below the card's top: title to 165, camera 170 to 181, summary 186 to 197,
  // which leaves 8 of the 205.
  qreal y = coverRect.bottom() + 8;
  const QFont titleFont = DS::Font::system(12, QFont::DemiBold);
  const QFont countFont = DS::Font::system(9, QFont::Normal, DS::Font::Design::Monospaced);
  const QString word = titleWord(group.title);
  // Keeps 40 for the gap and the photo count: a card 176 wide has 156 between the margins, so the
  // word gets at most 116 before it is elided.
  const qreal wordWidth = std::min(QFontMetricsF(titleFont).horizontalAdvance(word), right - left - 40);
  p.setFont(titleFont);
  p.setPen(DS::System::label.current());
  p.drawText(QRectF(left, y, wordWidth + 1, 15), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(titleFont).elidedText(word, Qt::ElideRight, wordWidth + 1));
  p.setFont(countFont);
  p.setPen(DS::System::secondaryLabel.current());
  p.drawText(QRectF(left + wordWidth + 6, y, right - left - wordWidth - 6, 15), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("%1 张").arg(group.count));
  y += 15 + 5;

  const QFont cameraFont = DS::Font::system(9);
  const std::optional<double> score = bestScore(group);
  const QFont scoreFont = DS::Font::system(8.5, QFont::Normal, DS::Font::Design::Monospaced);
  const QString scoreText = score ? QString::number(*score, 'f', 0) : QString();
  const qreal scoreWidth = score ? QFontMetricsF(scoreFont).horizontalAdvance(scoreText) + 6 : 0;
  // The score's width, gap included, comes off first, so a long camera name is elided rather than
  // pushing the score out; max keeps the width from going negative.
  const QString camera =
      QFontMetricsF(cameraFont).elidedText(group.camera, Qt::ElideRight, std::max<qreal>(0, right - left - scoreWidth));
  p.setFont(cameraFont);
  p.setPen(DS::System::secondaryLabel.current());
  p.drawText(QRectF(left, y, right - left, 11), Qt::AlignVCenter | Qt::AlignLeft, camera);
  if (score) {
    const qreal cameraWidth = QFontMetricsF(cameraFont).horizontalAdvance(camera);
    p.setFont(scoreFont);
    p.setPen(DS::Color::success.current());
    p.drawText(QRectF(left + cameraWidth + (camera.isEmpty() ? 0 : 6), y, scoreWidth, 11),
               Qt::AlignVCenter | Qt::AlignLeft, scoreText);
  }
  y += 11 + 5;

  const QFont summaryFont = DS::Font::system(8.5);
  QColor summaryInk = DS::System::secondaryLabel.current();
  // Scales the colour's own alpha instead of replacing it, so 0.5 would become 0.35.
  if (!group.analysis) summaryInk.setAlphaF(summaryInk.alphaF() * 0.7f);
  p.setFont(summaryFont);
  p.setPen(summaryInk);
  p.drawText(QRectF(left, y, right - left, 11), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(summaryFont).elidedText(group.aiSummary(), Qt::ElideRight, right - left));

  p.setClipping(false);
  const Border b = border(group, current);
  DSSurface::strokeInside(p, rect, kRadius, b.color, b.width);
  p.restore();
}
