/*
 * Draws the poster from its content, block by block down a running y: title row, dial with
 * medallion, legend and film strip, with the footer placed from the bottom edge instead. render()
 * prepares a transparent image at double density and hands a painter to paint(), which works in
 * 600 × 800 units and can draw on other devices too. Pictures go through fillImage(), which crops
 * them to their frame.
 */
#include "LumenExhibitionPoster.h"

#include "FilmSprocketStrip.h"
#include "MechanicalApertureIris.h"
#include "OpticalArcShape.h"
#include "OpticalVernierDial.h"

#include "core/UiLocale.h"
#include "design/ColorMix.h"
#include "design/DS.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Draws `image` scaled to fill `frame`, cut to `clip`.
void fillImage(QPainter& p, const QImage& image, const QRectF& frame, const QPainterPath& clip) {
  // A null image measures 0 × 0 and would divide by zero below; what lies behind the frame stays
  // visible.
  if (image.isNull()) return;
  const QSizeF source = image.size();
  // The larger ratio covers the whole frame, and the excess is cut evenly from both sides. A 400 ×
  // 200 image in a 168 × 168 frame gives 0.42 and 0.84; at 0.84 the middle 200 × 200 is used,
  // starting at x 100.
  const qreal scale = std::max(frame.width() / source.width(), frame.height() / source.height());
  const QSizeF shown(frame.width() / scale, frame.height() / scale);
  const QRectF sourceRect(QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2), shown);
  p.save();
  p.setClipPath(clip, Qt::IntersectClip);
  p.drawImage(frame, image, sourceRect);
  p.restore();
}

// Leaves its font and pen set on the painter, so code that draws directly after it must set its
// own.
void text(QPainter& p, const QRectF& box, const QFont& font, const QColor& color, const QString& s,
          Qt::Alignment align) {
  p.setFont(font);
  p.setPen(color);
  p.drawText(box, static_cast<int>(align | Qt::TextSingleLine), s);
}

}  // namespace

QImage LumenExhibitionPoster::render(const Content& content) {
  QImage image(static_cast<int>(kWidth * kScale), static_cast<int>(kHeight * kScale), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  // Set before the painter opens, so that paint()'s 600 × 800 units cover all 1200 × 1600 pixels.
  image.setDevicePixelRatio(kScale);
  // A new QImage holds undefined pixels until it is filled.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paint(painter, content);
  // Closed before the image is returned, so no painter is still active on it.
  painter.end();
  return image;
}

void LumenExhibitionPoster::paint(QPainter& p, const Content& c) {
  p.save();
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  const QColor background = c.isDark ? QColor::fromRgbF(0.06f, 0.06f, 0.075f) : QColor::fromRgbF(0.96f, 0.945f, 0.922f);
  const QColor ink = c.isDark ? QColor(Qt::white) : QColor::fromRgbF(0.11f, 0.10f, 0.095f);
  const QColor secondary = ColorMix::faded(ink, 0.56);
  const QColor accent = DS::Color::accent.resolve(c.isDark);
  const QLocale locale = UiLocale::locale();
  p.fillRect(QRectF(0, 0, kWidth, kHeight), background);

  const qreal pad = 34;
  const qreal inner = kWidth - 2 * pad;
  qreal y = pad;

  // Title row.
  const QFont kicker = DS::Font::tracked(DS::Font::system(11, QFont::Bold, DS::Font::Design::Monospaced), 2);
  const QFont total = DS::Font::system(32, QFont::DemiBold, DS::Font::Design::Rounded);
  const QFont small = DS::Font::system(11, QFont::DemiBold);
  const QFont smallMono = DS::Font::system(11, QFont::Normal, DS::Font::Design::Monospaced);
  const qreal kickerH = DS::Font::lineHeight(kicker);
  const qreal totalH = DS::Font::lineHeight(total);
  text(p, QRectF(pad, y, inner, kickerH), kicker, accent, QStringLiteral("LUMEN ATLAS · 个人光影年鉴"), Qt::AlignLeft | Qt::AlignVCenter);
  text(p, QRectF(pad, y + kickerH + 5, inner, totalH), total, ink,
       locale.toString(c.totalPhotos) + QStringLiteral(" 次快门记忆"), Qt::AlignLeft | Qt::AlignVCenter);
  const qreal smallH = DS::Font::lineHeight(small);
  text(p, QRectF(pad, y, inner, smallH), small, ink, c.dimensionTitle, Qt::AlignRight | Qt::AlignVCenter);
  text(p, QRectF(pad, y + smallH + 3, inner, smallH), smallMono, secondary, c.sizeText, Qt::AlignRight | Qt::AlignVCenter);
  // The row is as tall as the taller of its left and right columns, plus a gap of 24.
  y += std::max(kickerH + 5 + totalH, 2 * smallH + 3) + 24;

  // Dial with arcs and medallion.
  const QPointF centre(kWidth / 2, y + 318 / 2.0);
  OpticalVernierDial::paint(p, QRectF(centre - QPointF(155, 155), QSizeF(310, 310)), c.isDark, accent);
  const QRectF arcFrame(centre - QPointF(118, 118), QSizeF(236, 236));
  for (const LumenSegment& s : c.segments) {
    // Round caps reach 8 units, half the pen's width, past each end of an arc, so the gap seen
    // between arcs is narrower than the one in their angles.
    QPen pen(s.color, 16, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.strokePath(OpticalArcShape::path(arcFrame, s.startAngle, s.endAngle), pen);
  }
  // The dark disc is 4 units wider in radius than the photo and shows as a ring around it, or as
  // the whole medallion when there is no photo.
  QPainterPath disc;
  disc.addEllipse(centre, 88, 88);
  p.fillPath(disc, QColor::fromRgbF(0.08f, 0.08f, 0.10f));
  QPainterPath photo;
  photo.addEllipse(centre, 84, 84);
  fillImage(p, c.heroImage, QRectF(centre - QPointF(84, 84), QSizeF(168, 168)), photo);
  // The clip keeps the iris inside the disc; without the restore everything after it would be cut
  // to the disc as well.
  p.save();
  p.setClipPath(disc);
  MechanicalApertureIris::paint(p, centre, 0.86);
  p.restore();
  p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.35f), 1.5));
  p.setBrush(Qt::NoBrush);
  // The 1.5 pen is centred on radius 87.25, so its outer edge falls exactly on the disc's 88.
  p.drawEllipse(centre, 88 - 0.75, 88 - 0.75);
  y += 318 + 24;

  // Legend: the first four arcs share the row.
  const size_t cells = std::min<size_t>(c.segments.size(), 4);
  const QFont label = DS::Font::system(11, QFont::DemiBold);
  const QFont figure = DS::Font::system(10, QFont::Normal, DS::Font::Design::Monospaced);
  const qreal labelH = DS::Font::lineHeight(label);
  const qreal figureH = DS::Font::lineHeight(figure);
  const qreal cellH = 10 + labelH + 4 + figureH + 10;
  // With no cells, cells - 1 would wrap around, as size_t is unsigned.
  if (cells > 0) {
    // The inner width is 532, so four cells get (532 - 36) / 4 = 124 each, and a single one gets
    // all 532.
    const qreal cellW = (inner - 12 * static_cast<qreal>(cells - 1)) / static_cast<qreal>(cells);
    for (size_t i = 0; i < cells; ++i) {
      const LumenSegment& s = c.segments[i];
      const QRectF cell(pad + static_cast<qreal>(i) * (cellW + 12), y, cellW, cellH);
      QPainterPath back;
      back.addRoundedRect(cell, 10, 10);
      p.fillPath(back, ColorMix::faded(ink, 0.045));
      const qreal rowY = cell.top() + 10;
      // Clears the pen left by the previous text, which would otherwise outline the dot.
      p.setPen(Qt::NoPen);
      p.setBrush(s.color);
      p.drawEllipse(QPointF(cell.left() + 10 + 3.5, rowY + labelH / 2), 3.5, 3.5);
      // The text starts after the 10 inset, the 7 dot and a gap of 5, and ends 10 before the right
      // edge: 92 units in a cell of 124.
      const QRectF labelBox(cell.left() + 10 + 7 + 5, rowY, cell.width() - 20 - 12, labelH);
      p.setFont(label);
      p.setPen(ink);
      p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 QFontMetricsF(label).elidedText(s.label, Qt::ElideRight, labelBox.width()));
      text(p, QRectF(cell.left() + 10, rowY + labelH + 4, cell.width() - 20, figureH), figure, secondary,
           locale.toString(s.count) + QStringLiteral(" · ") + s.percentText(), Qt::AlignLeft | Qt::AlignVCenter);
    }
  }
  // Advances even when there are no arcs, so the film strip keeps its place.
  y += cellH + 24;

  // Film strip of up to four photos.
  const size_t frames = std::min<size_t>(c.stripImages.size(), 4);
  if (frames > 0) {
    // Four frames take 480 + 24 + 20 = 524, just inside the inner width of 532.
    const qreal rowW = static_cast<qreal>(frames) * 120 + static_cast<qreal>(frames - 1) * 8 + 20;
    // Between the two sprocket rows of 11 lie 98 units: an 82 picture with 8 above and below.
    const QRectF strip((kWidth - rowW) / 2, y, rowW, 11 + 98 + 11);
    QPainterPath band;
    band.addRoundedRect(strip, 10, 10);
    p.fillPath(band, QColor::fromRgbF(0.08f, 0.08f, 0.09f));
    FilmSprocketStrip::paint(p, QRectF(strip.left(), strip.top(), rowW, 11));
    for (size_t i = 0; i < frames; ++i) {
      const QRectF frame(strip.left() + 10 + static_cast<qreal>(i) * 128, strip.top() + 11 + 8, 120, 82);
      QPainterPath clip;
      clip.addRoundedRect(frame, 3, 3);
      fillImage(p, c.stripImages[i], frame, clip);
    }
    FilmSprocketStrip::paint(p, QRectF(strip.left(), strip.bottom() - 11, rowW, 11));
  }

  // Footer on the bottom edge.
  const QFont note = DS::Font::tracked(DS::Font::system(9, QFont::Medium, DS::Font::Design::Monospaced), 1.2);
  const QFont sign = DS::Font::tracked(DS::Font::system(9.5, QFont::Bold, DS::Font::Design::Monospaced), 1.6);
  const qreal footH = DS::Font::lineHeight(sign);
  // Measured up from the bottom and independent of y, so the blocks above do not move it. Both
  // lines share this box.
  const QRectF foot(pad, kHeight - pad - footH, inner, footH);
  text(p, foot, note, secondary, QStringLiteral("100% ON-DEVICE · ZERO CLOUD UPLOAD"), Qt::AlignLeft | Qt::AlignVCenter);
  text(p, foot, sign, accent, QStringLiteral("ORVANE AI NATIVE"), Qt::AlignRight | Qt::AlignVCenter);
  p.restore();
}
