#include "ApplePhotoGridCard.h"

#include "design/DS.h"
#include "design/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
  return color;
}

// A small dark pill with white text at the thumbnail's bottom edge; returns its width.
qreal pill(QPainter& p, qreal x, qreal bottom, const QString& text, const QFont& font, qreal alpha, bool alignRight = false) {
  const QFontMetricsF metrics(font);
  const qreal w = metrics.horizontalAdvance(text) + 2;
  const qreal h = metrics.height() + 1;
  const QRectF box(alignRight ? x - w : x, bottom - h, w, h);
  QPainterPath path;
  path.addRoundedRect(box, 4, 4);
  p.fillPath(path, QColor(0, 0, 0, static_cast<int>(alpha * 255)));
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(box, Qt::AlignCenter, text);
  return w;
}

// Fonts are made once: building one per card per frame costs more than painting the card.
struct Fonts {
  QFont raw = DS::Font::system(8, QFont::Bold, DS::Font::Design::Monospaced);
  QFont badge = DS::Font::system(8, QFont::Medium);
  QFont name = DS::Font::system(11, QFont::Medium);
  QFont line1 = DS::Font::system(9, QFont::Normal, DS::Font::Design::Monospaced);
  QFont line2 = DS::Font::system(9);
};
const Fonts& fonts() {
  static const Fonts f;
  return f;
}

}  // namespace

ApplePhotoGridCard::Colors ApplePhotoGridCard::Colors::resolve(bool dark) {
  const QColor base = dark ? QColor::fromRgbF(0.118f, 0.118f, 0.125f) : QColor(Qt::white);
  const QColor label = DS::System::label.resolve(dark);
  const QColor accent = DS::Color::accent.resolve(dark);
  Colors c;
  c.thumbBg = base;
  c.importBtnBg = withAlpha(label, 0.06);
  c.selBg = withAlpha(accent, 0.06);
  c.selBorder = withAlpha(accent, 0.75);
  c.accentSolid = accent;
  c.hoverBg = withAlpha(base, 0.92);
  c.normalBg = withAlpha(base, 0.58);
  c.hoverBorder = withAlpha(label, 0.14);
  c.normalBorder = withAlpha(label, 0.065);
  c.label = label;
  c.secondary = DS::System::secondaryLabel.resolve(dark);
  c.tertiary = DS::System::tertiaryLabel.resolve(dark);
  return c;
}

QRectF ApplePhotoGridCard::surface(const QRectF& cell) { return cell.adjusted(3, 3, -3, -3); }

QRectF ApplePhotoGridCard::thumbnailBox(const QRectF& cell) {
  const QRectF s = surface(cell);
  return {s.left() + 8, s.top() + 8, s.width() - 16, 143};
}

QRectF ApplePhotoGridCard::importButton(const QRectF& cell) {
  const QRectF s = surface(cell);
  const qreal nameCentre = thumbnailBox(cell).bottom() + 8 + 8;  // the 11-point name line's middle
  return {s.right() - 9 - 20, nameCentre - 10, 20, 20};
}

QRectF ApplePhotoGridCard::importHitArea(const QRectF& cell) { return importButton(cell).adjusted(-4, -4, 4, 4); }

void ApplePhotoGridCard::paint(QPainter& p, const QRectF& cell, const ApplePhotoItem& item, const QImage& thumbnail,
                               const State& state, const Colors& c) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF s = surface(cell);
  if (state.scale != 1) {
    p.translate(s.center());
    p.scale(state.scale, state.scale);
    p.translate(-s.center());
  }
  QPainterPath outline;
  outline.addRoundedRect(s, 13, 13);
  p.fillPath(outline, state.selected ? c.selBg : state.hovered ? c.hoverBg : c.normalBg);
  const qreal border = state.selected ? 2 : 1;
  p.setPen(QPen(state.selected ? c.selBorder : state.hovered ? c.hoverBorder : c.normalBorder, border));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(s.adjusted(border / 2, border / 2, -border / 2, -border / 2), 13 - border / 2, 13 - border / 2);

  // The thumbnail, filling its box.
  const QRectF box = thumbnailBox(cell);
  QPainterPath boxPath;
  boxPath.addRoundedRect(box, 10, 10);
  p.fillPath(boxPath, c.thumbBg);
  if (!thumbnail.isNull()) {
    p.save();
    p.setClipPath(boxPath);
    const QSizeF fill = QSizeF(thumbnail.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - fill.width() / 2, box.center().y() - fill.height() / 2, fill.width(), fill.height());
    p.drawImage(target, thumbnail);
    p.restore();
  }
  // Badges: RAW, then the source 5 points after it (7 from the edge alone); media at the right.
  qreal x = box.left() + 7;
  if (item.isRAWFile()) {
    x += pill(p, x, box.bottom() - 7, QStringLiteral(" RAW "), fonts().raw, 0.56) + 5;
  }
  pill(p, x, box.bottom() - 7, QLatin1Char(' ') + item.sourceText() + QLatin1Char(' '), fonts().badge, 0.44);
  if (const auto badge = item.mediaBadgeText()) {
    pill(p, box.right() - 7, box.bottom() - 7, QLatin1Char(' ') + *badge + QLatin1Char(' '), fonts().badge, 0.5, true);
  }
  if (state.selected) {
    const QRectF check(box.right() - 8 - 26, box.top() + 8, 26, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(c.accentSolid);
    p.drawEllipse(check);
    SymbolRegistry::paint(p, QRectF(check.center() - QPointF(5.5, 5.5), QSizeF(11, 11)), QStringLiteral("checkmark"), Qt::white);
  }

  // Name and the import button on one line; two detail lines under it.
  const QRectF button = importButton(cell);
  const QFont& nameFont = fonts().name;
  const QRectF nameRect(s.left() + 9, box.bottom() + 8, button.left() - 5 - (s.left() + 9), QFontMetricsF(nameFont).height());
  p.setFont(nameFont);
  p.setPen(c.label);
  p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(nameFont).elidedText(item.fileName, Qt::ElideMiddle, nameRect.width()));
  if (state.importVisible) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.importBtnBg);
    p.drawRoundedRect(button, 10, 10);
    SymbolRegistry::paint(p, QRectF(button.center() - QPointF(4.5, 4.5), QSizeF(9, 9)), QStringLiteral("arrow.down.to.line.compact"),
                          state.importEnabled ? c.secondary : c.tertiary);
  }
  const QFont& line1 = fonts().line1;
  const QFont& line2 = fonts().line2;
  const QRectF meta1(s.left() + 9, nameRect.bottom() + 5, s.width() - 18, QFontMetricsF(line1).height());
  const QRectF meta2(s.left() + 9, meta1.bottom() + 4, s.width() - 18, QFontMetricsF(line2).height());
  p.setFont(line1);
  p.setPen(c.secondary);
  p.drawText(meta1, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(line1).elidedText(item.timeText() + QStringLiteral(" · ") + item.pixelText(), Qt::ElideRight, meta1.width()));
  p.setFont(line2);
  p.setPen(c.tertiary);
  p.drawText(meta2, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(line2).elidedText(item.folderName() + QStringLiteral(" · ") + item.sizeText(), Qt::ElideRight, meta2.width()));
  p.restore();
}

QPixmap ApplePhotoGridCard::render(const QSizeF& cellSize, qreal dpr, const ApplePhotoItem& item, const QImage& thumbnail,
                                   const State& state, const Colors& colors) {
  QPixmap pixmap((cellSize * dpr).toSize());
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  paint(p, QRectF(QPointF(0, 0), cellSize), item, thumbnail, state, colors);
  return pixmap;
}
