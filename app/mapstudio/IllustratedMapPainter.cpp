/*
 * Paints the memory map poster from a scene, whole or as separate layers, and works out where its
 * cards, buttons and chips sit. The stage and the walker go through the camera and tilt when the
 * poster is interactive; the chrome is laid on flat. One layout function measures the chrome's
 * text with the same fonts that draw it, so sizes, gaps and insets in the layout and in the
 * painting have to change together. No state is kept between calls, and an exported image follows
 * the same path with the interactive parts left out.
 */
#include "IllustratedMapPainter.h"

#include "design/ColorMix.h"

#include "StudioPosterArt.h"

#include "design/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace IllustratedMapPainter {
namespace {

using IllustratedMapLayout::PlacedLandmark;
using IllustratedMapLayout::PlacedStop;

const QColor kCream = QColor::fromRgbF(0.992f, 0.98f, 0.955f);
const QColor kPaper = QColor::fromRgbF(0.968f, 0.946f, 0.896f);
const QColor kFrameInk = QColor::fromRgbF(0.25f, 0.22f, 0.18f);
const QColor kTitleInk = QColor::fromRgbF(0.14f, 0.13f, 0.12f);
const QColor kSubtitleInk = QColor::fromRgbF(0.34f, 0.32f, 0.30f);
const QColor kCoordInk = QColor::fromRgbF(0.24f, 0.22f, 0.20f);
const QColor kLandmarkAccent = QColor::fromRgbF(0.86f, 0.44f, 0.48f);

enum class Face { Sans, Serif, Mono, Rounded };

// Sizes are canvas pixels rounded to whole numbers, so 9.5 becomes 10 and 8.5 becomes 9. Pixel
// sizes keep text in proportion to the canvas whatever the device's dpi, and the lower bound is
// there because Qt rejects a pixel size of zero or less. Rounded picks the same families as Sans.
QFont font(double size, QFont::Weight weight, Face face = Face::Sans) {
  QFont f;
  switch (face) {
    case Face::Serif: f.setFamilies({QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"), QStringLiteral("serif")}); break;
    case Face::Mono: f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("monospace")}); break;
    case Face::Sans:
    case Face::Rounded: f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif")}); break;
  }
  f.setPixelSize(std::max(1, int(std::lround(size))));
  f.setWeight(weight);
  return f;
}

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(float(c.alphaF() * alpha));
  return c;
}

double textWidth(const QFont& f, const QString& text) { return QFontMetricsF(f).horizontalAdvance(text); }
double lineHeight(const QFont& f) { return QFontMetricsF(f).height(); }

struct TitleFonts {
  QFont kicker = font(9.5, QFont::Bold, Face::Mono);
  QFont title = font(25, QFont::Bold, Face::Serif);
  QFont subtitle = font(12, QFont::Medium);
  TitleFonts() { kicker.setLetterSpacing(QFont::AbsoluteSpacing, 1.1); }
};

// The rings overlap, so the shadow is darkest next to the shape, where all four lie on each other.
// With radius 18 they reach 9, 6.75, 4.5 and 2.25 points beyond the edge, each with alpha 11 of
// 255 at opacity 0.18. A translucent fill lets the shadow show through.
void fillShadowed(QPainter& p, const QPainterPath& shape, const QColor& fill, double shadowOpacity, double radius,
                  QPointF offset) {
  // A soft shadow of a few widening rings; cheap enough per frame for a handful of cards.
  p.save();
  p.setPen(Qt::NoPen);
  const int rings = 4;
  for (int i = rings; i >= 1; --i) {
    const double grow = radius * i / rings / 2;
    QPainterPathStroker stroker;
    stroker.setWidth(grow * 2);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The stroker yields only a band along the outline, so the shape is united with it to fill the
    // middle.
    QPainterPath ring = stroker.createStroke(shape).united(shape);
    p.setBrush(QColor(0, 0, 0, int(255 * shadowOpacity / rings)));
    p.drawPath(ring.translated(offset));
  }
  p.setBrush(fill);
  p.drawPath(shape);
  p.restore();
}

QPainterPath rounded(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

// The larger ratio fills the target both ways, and the surplus is cut evenly from the source: a
// 300 by 200 image in a 66 by 66 box is scaled by 0.33 and shows the 200 by 200 part from x = 50.
// The image must not be empty, since its size is the divisor.
void drawImageFill(QPainter& p, const QImage& image, const QRectF& target) {
  // Aspect-ratio fill, centred, clipped to the target.
  const QSizeF src = image.size();
  const double s = std::max(target.width() / src.width(), target.height() / src.height());
  const QSizeF cut(target.width() / s, target.height() / s);
  const QRectF source(QPointF((src.width() - cut.width()) / 2, (src.height() - cut.height()) / 2), cut);
  p.drawImage(target, image, source);
}

// A symbol of the icon set, or a glyph where the set has none.
void symbol(QPainter& p, const QRectF& rect, const QString& name, const QString& glyph, const QColor& color,
            double size) {
  if (SymbolRegistry::contains(name)) {
    SymbolRegistry::paint(p, rect, name, color);
    return;
  }
  p.save();
  p.setPen(color);
  p.setFont(font(size, QFont::Bold));
  // The glyph's size is independent of the rectangle, so ten points of extra room on each side
  // keep it from being clipped.
  p.drawText(rect.adjusted(-10, -10, 10, 10), Qt::AlignCenter, glyph);
  p.restore();
}

// A missing entry comes back as nullopt rather than 0, which keeps it apart from an animation
// standing at zero.
std::optional<double> amountOf(const QHash<QString, double>& amounts, const QString& id) {
  const auto found = amounts.constFind(id);
  if (found == amounts.constEnd()) return std::nullopt;
  return *found;
}
std::optional<double> hoverAmount(const PosterScene& scene, const QString& id) { return amountOf(scene.hoverAmounts, id); }
std::optional<double> highlightAmount(const PosterScene& scene, const QString& id) {
  return amountOf(scene.highlightAmounts, id);
}

// The animated amount wins while it is set; without it the mode flag gives a plain 0 or 1. Stage
// and switch both read it here, so they fade in step.
double nightOf(const PosterScene& scene) { return scene.nightAmount.value_or(scene.isNightMode ? 1.0 : 0.0); }

void paintStage(QPainter& p, const PosterScene& scene, bool interactive, const QColor& accent) {
  const QSizeF canvas = MapPosterAspects::canvasSize(scene.aspect);
  const QRectF full(QPointF(), canvas);
  if (!scene.stylizedMap.isNull()) {
    p.save();
    p.setClipRect(full, Qt::IntersectClip);
    drawImageFill(p, scene.stylizedMap, full);
    p.restore();
  } else {
    p.fillRect(full, kPaper);
  }
  // While day turns to night (or back) the two atmospheres cross-fade.
  const double night = nightOf(scene);
  // At 0.25 the day layer is drawn at 0.75 and the night layer over it at 0.25; at either end only
  // one is drawn.
  if (night < 1) {
    p.save();
    p.setOpacity(1 - night);
    StudioPosterArt::drawPaperAtmosphere(p, canvas, false, 0.11);
    p.restore();
  }
  if (night > 0) {
    p.save();
    p.setOpacity(night);
    StudioPosterArt::drawPaperAtmosphere(p, canvas, true, 0.08);
    p.restore();
  }
  StudioPosterArt::drawBackdrop(p, canvas, scene.blueprint.regionTheme, accent);

  // Worked out in plain canvas points; the painter's transform adds camera and tilt. A landmark
  // rejected by the placement is not drawn, even when it is the selected one.
  const std::vector<PlacedStop> stops =
      IllustratedMapLayout::placeStops(scene.blueprint.stops, scene.stopScreenPoints, canvas);
  const std::vector<PlacedLandmark> landmarks = IllustratedMapLayout::placeLandmarks(scene.landmarks, stops, canvas);
  const QPainterPath route =
      IllustratedMapLayout::routePath(IllustratedMapLayout::routePoints(scene.routeScreenPoints, stops, canvas));
  if (!route.isEmpty()) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    QPen under(QColor::fromRgbF(1, 1, 1, 0.82f), 7.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    under.setMiterLimit(10);
    p.setPen(under);
    p.drawPath(route);
    QPen dash(withAlpha(accent, 0.92), 3.6, Qt::CustomDashLine, Qt::RoundCap, Qt::RoundJoin);
    // Round caps add 1.8 at both ends of a dash, so 10 on and 7 off looks like about 13.6 on and
    // 3.4 off, with the white line showing in the gaps.
    dash.setDashPattern({10 / 3.6, 7 / 3.6});  // Qt's dashes are in pen widths
    dash.setMiterLimit(10);
    p.setPen(dash);
    p.drawPath(route);
    p.restore();
  }

  const auto isActive = [&](const QString& id) {
    return (scene.selectedItem && scene.selectedItem->id == id) || (scene.hoveredID && *scene.hoveredID == id);
  };
  // Back to front: plain landmarks, plain pins, a raised landmark, a raised pin, the figure.
  for (int pass = 0; pass < 4; ++pass) {
    // Even passes take landmarks and odd ones pins; the later two take only the active markers.
    // Each marker passes the test in exactly one pass, so none is drawn twice.
    const bool raised = pass >= 2;
    if (pass % 2 == 0) {
      for (const auto& [landmark, point] : landmarks) {
        if (isActive(landmark.id) != raised) continue;
        // The selection stays highlighted in an export, but hover and the animated amounts are
        // handed on only when interactive.
        const bool selected = scene.selectedItem && scene.selectedItem->id == landmark.id;
        StudioPosterArt::drawMarker(
            p, point + QPointF(0, -16),
            {.kind = landmark.kind, .label = landmark.name, .badgeNumber = std::nullopt, .highlighted = selected,
             .hovered = interactive && scene.hoveredID == landmark.id,
             .hoverAmount = interactive ? hoverAmount(scene, landmark.id) : std::nullopt,
             .highlightAmount = interactive ? highlightAmount(scene, landmark.id) : std::nullopt, .accent = kLandmarkAccent,
             .scale = 0.9});
      }
    } else {
      for (size_t i = 0; i < stops.size(); ++i) {
        const auto& [stop, point] = stops[i];
        if (isActive(stop.id) != raised) continue;
        const bool selected = scene.selectedItem && scene.selectedItem->id == stop.id;
        if (selected && interactive) {
          p.save();
          p.setRenderHint(QPainter::Antialiasing);
          p.setPen(QPen(withAlpha(accent, 0.48), 2.5));
          p.setBrush(Qt::NoBrush);
          p.drawEllipse(point + QPointF(0, -2), 12, 12);
          p.restore();
        }
        StudioPosterArt::drawMarker(
            p, point + QPointF(0, -18),
            {.kind = stop.landmark, .label = IllustratedMapLayout::pinLabel(stop),
             .badgeNumber = IllustratedMapLayout::badgeNumber(int(i), int(stops.size())), .highlighted = selected,
             .hovered = interactive && scene.hoveredID == stop.id,
             .hoverAmount = interactive ? hoverAmount(scene, stop.id) : std::nullopt,
             .highlightAmount = interactive ? highlightAmount(scene, stop.id) : std::nullopt, .accent = accent,
             .scale = 1.05});
      }
    }
  }
}

// Needs a selected item, which is dereferenced unchecked, and a chrome laid out as interactive,
// since the card's rectangles are null otherwise.
void paintPopover(QPainter& p, const PosterScene& scene, const Chrome& chrome, const QColor& accent) {
  const InteractiveLandmarkPopoverData& item = *scene.selectedItem;
  fillShadowed(p, rounded(chrome.popover, 18), QColor(255, 255, 255, 228), 0.18, 18, QPointF(0, 8));
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 115), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(rounded(chrome.popover.adjusted(0.5, 0.5, -0.5, -0.5), 18));
  const QRectF inner = chrome.popover.adjusted(14, 14, -14, -14);
  double x = inner.left();
  // The end iterator stands for both a stop without a photo path and a photo that is not among the
  // scene's images, so either gets the tile with the symbol.
  const auto photo = item.photoPath ? scene.stopImages.constFind(*item.photoPath) : scene.stopImages.constEnd();
  if (photo != scene.stopImages.constEnd()) {
    const QRectF box(x, inner.center().y() - 33, 66, 66);
    p.save();
    p.setClipPath(rounded(box, 12));
    drawImageFill(p, *photo, box);
    p.restore();
    x += 66 + 12;
  } else {
    const QRectF box(x, inner.center().y() - 28, 56, 56);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(accent, 0.14));
    p.drawPath(rounded(box, 12));
    symbol(p, box.adjusted(18, 18, -18, -18), QStringLiteral("sparkles"), QStringLiteral("✦"), accent, 19);
    x += 56 + 12;
  }
  const double textRight = chrome.popoverClose.left() - 6;
  const QFont titleFont = font(14, QFont::Bold, Face::Rounded);
  const QFont badgeFont = font(9.5, QFont::DemiBold);
  const QFont subFont = font(11, QFont::Medium);
  const QFont memoryFont = font(11, QFont::Normal);
  // The block is centred as if both memory lines were used, so the title does not move with the
  // length of the text.
  const double blockHeight = lineHeight(titleFont) + 3 + lineHeight(subFont) + 3 + 2 * lineHeight(memoryFont);
  double y = inner.center().y() - blockHeight / 2;
  p.setFont(titleFont);
  p.setPen(kTitleInk);
  // 80 points are held back for the badge, which then follows the title's real width, so a short
  // title has its badge close by.
  const QString title = QFontMetricsF(titleFont).elidedText(item.title, Qt::ElideRight, textRight - x - 80);
  p.drawText(QRectF(x, y, textRight - x, lineHeight(titleFont)), Qt::AlignLeft | Qt::AlignVCenter, title);
  const double badgeX = x + textWidth(titleFont, title) + 6;
  if (!item.badge.isEmpty()) {
    const double bw = textWidth(badgeFont, item.badge) + 13;
    const QRectF badge(badgeX, y + (lineHeight(titleFont) - lineHeight(badgeFont) - 4) / 2, bw, lineHeight(badgeFont) + 4);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(accent, 0.13));
    p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    p.setPen(accent);
    p.setFont(badgeFont);
    p.drawText(badge, Qt::AlignCenter, item.badge);
  }
  y += lineHeight(titleFont) + 3;
  p.setFont(subFont);
  p.setPen(kSubtitleInk);
  p.drawText(QRectF(x, y, textRight - x, lineHeight(subFont)), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(subFont).elidedText(item.subtitle, Qt::ElideRight, textRight - x));
  y += lineHeight(subFont) + 3;
  p.setFont(memoryFont);
  p.setPen(withAlpha(kTitleInk, 0.82));
  p.drawText(QRectF(x, y, textRight - x, 2 * lineHeight(memoryFont)), Qt::AlignLeft | Qt::TextWordWrap,
             item.aiMemoryLine);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 20));
  p.drawEllipse(chrome.popoverClose);
  p.setPen(QPen(kTitleInk, 1.6, Qt::SolidLine, Qt::RoundCap));
  const QPointF c = chrome.popoverClose.center();
  p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
  p.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
  p.restore();
}

void paintChrome(QPainter& p, const PosterScene& scene, bool interactive, const QColor& accent) {
  const Chrome chrome = layoutChrome(scene, interactive);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // Title card.
  const TitleFonts fonts;
  fillShadowed(p, rounded(chrome.titleCard, 14), withAlpha(kCream, 0.93), 0.09, 10, QPointF(0, 4));
  p.setPen(QPen(withAlpha(kFrameInk, 0.12), 0.9));
  p.setBrush(Qt::NoBrush);
  p.drawPath(rounded(chrome.titleCard.adjusted(0.45, 0.45, -0.45, -0.45), 14));
  // These insets mirror layoutChrome: 14 above, 5 between lines and 18 at each side, the 36 it
  // adds to the text width. Eliding matters once the card has been capped by the room beside the
  // badges.
  double y = chrome.titleCard.top() + 14;
  const double x = chrome.titleCard.left() + 18;
  const double w = chrome.titleCard.width() - 36;
  p.setFont(fonts.kicker);
  p.setPen(accent);
  p.drawText(QRectF(x, y, w, lineHeight(fonts.kicker)), Qt::AlignLeft | Qt::AlignVCenter,
             MapRegionThemes::subtitle(scene.blueprint.regionTheme));
  y += lineHeight(fonts.kicker) + 5;
  p.setFont(fonts.title);
  p.setPen(kTitleInk);
  p.drawText(QRectF(x, y, w, lineHeight(fonts.title)), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(fonts.title).elidedText(scene.blueprint.title, Qt::ElideRight, w));
  y += lineHeight(fonts.title) + 5;
  p.setFont(fonts.subtitle);
  p.setPen(kSubtitleInk);
  p.drawText(QRectF(x, y, w, lineHeight(fonts.subtitle)), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(fonts.subtitle).elidedText(scene.blueprint.subtitle, Qt::ElideRight, w));

  // Day/night switch.
  if (interactive) {
    const QRectF capsule = chrome.dayButton.united(chrome.nightButton).adjusted(-3, -3, 3, 3);
    fillShadowed(p, rounded(capsule, capsule.height() / 2), withAlpha(kCream, 0.94), 0.1, 6, QPointF(0, 2));
    // The lit button's disc fades in as the other's fades out, over the switch's spring.
    const double night = nightOf(scene);
    const QColor sunDisc = QColor::fromRgbF(1.0f, 0.88f, 0.52f), moonDisc = QColor::fromRgbF(0.22f, 0.30f, 0.52f);
    const QColor idle(120, 120, 120);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(sunDisc, 1 - night));
    p.drawEllipse(chrome.dayButton);
    p.setBrush(withAlpha(moonDisc, night));
    p.drawEllipse(chrome.nightButton);
    symbol(p, chrome.dayButton.adjusted(8, 8, -8, -8), QStringLiteral("sun.max.fill"), QStringLiteral("☀"),
           ColorMix::mix(QColor::fromRgbF(0.92f, 0.55f, 0.14f), idle, night), 12);
    symbol(p, chrome.nightButton.adjusted(8, 8, -8, -8), QStringLiteral("moon.stars.fill"), QStringLiteral("☾"),
           ColorMix::mix(idle, QColor(Qt::white), night), 11.5);
  }

  // Seal, turned a little as if stamped by hand.
  const QString seal = MapRegionThemes::sealText(scene.blueprint.regionTheme);
  // The origin moves to the seal's centre first, so the seal turns in place; the restore below
  // brings back the flat coordinates for the compass.
  p.save();
  p.translate(chrome.seal.center());
  p.rotate(-6);
  const QRectF sealBox(-22, -22, 44, 44);
  fillShadowed(p, rounded(sealBox, 10), withAlpha(kCream, 0.92), 0.08, 6, QPointF(0, 2));
  p.setPen(QPen(withAlpha(accent, 0.8), 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawPath(rounded(sealBox.adjusted(0.8, 0.8, -0.8, -0.8), 10));
  p.setPen(accent);
  p.setFont(font(seal.size() < 3 ? 14 : 9.5, QFont::Bold, Face::Serif));
  p.drawText(sealBox, Qt::AlignCenter | Qt::TextWordWrap, seal);
  p.restore();

  StudioPosterArt::drawCompass(p, chrome.compass, accent);

  // Caption card.
  const QFont coordFont = font(10.5, QFont::DemiBold, Face::Mono);
  QFont captionFont = font(8.5, QFont::Bold, Face::Mono);
  captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(kCream, 0.92));
  p.drawPath(rounded(chrome.caption, 10));
  p.setPen(QPen(withAlpha(kFrameInk, 0.12), 0.8));
  p.setBrush(Qt::NoBrush);
  p.drawPath(rounded(chrome.caption.adjusted(0.4, 0.4, -0.4, -0.4), 10));
  p.setFont(coordFont);
  p.setPen(kCoordInk);
  const QRectF captionInner = chrome.caption.adjusted(12, 8, -12, -8);
  p.drawText(QRectF(captionInner.topLeft(), QSizeF(captionInner.width(), lineHeight(coordFont))),
             Qt::AlignLeft | Qt::AlignVCenter, scene.blueprint.coordBadge);
  p.setFont(captionFont);
  p.setPen(withAlpha(accent, 0.88));
  p.drawText(QRectF(captionInner.left(), captionInner.top() + lineHeight(coordFont) + 2, captionInner.width(),
                    lineHeight(captionFont)),
             Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ORVANE · 3D HAND-DRAWN ATLAS"));

  // Photo chips.
  static constexpr double kChipTurn[] = {0.8, -1.8, 2.0};
  const QFont chipFont = font(8.5, QFont::DemiBold);
  for (const auto& [index, card] : chrome.chips) {
    const CityMapStopPin& stop = scene.blueprint.stops[size_t(index)];
    p.save();
    p.translate(card.center());
    p.rotate(kChipTurn[index]);
    const QRectF box(-card.width() / 2, -card.height() / 2, card.width(), card.height());
    fillShadowed(p, rounded(box, 8), Qt::white, 0.16, 6, QPointF(0, 3));
    const QRectF photo(box.left() + 5, box.top() + 5, 68, 50);
    p.save();
    p.setClipPath(rounded(photo, 5));
    // The path can be dereferenced because layoutChrome lists only stops whose photo is among the
    // scene's images.
    drawImageFill(p, scene.stopImages.value(*stop.photoPath), photo);
    p.restore();
    p.setFont(chipFont);
    p.setPen(QColor::fromRgbF(0.22f, 0.21f, 0.20f));
    const QRectF label(box.left() + 5, photo.bottom() + 3, 68, lineHeight(chipFont));
    p.drawText(label, Qt::AlignCenter, QFontMetricsF(chipFont).elidedText(stop.label, Qt::ElideRight, 68));
    p.restore();
  }

  if (!chrome.credit.isNull()) {
    const QFont creditFont = font(7.5, QFont::Medium);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(kCream, 0.85));
    p.drawPath(rounded(chrome.credit, chrome.credit.height() / 2));
    p.setFont(creditFont);
    p.setPen(withAlpha(kSubtitleInk, 0.9));
    p.drawText(chrome.credit, Qt::AlignCenter,
               QFontMetricsF(creditFont).elidedText(scene.mapCredit, Qt::ElideMiddle, chrome.credit.width() - 10));
  }

  if (interactive && scene.selectedItem && scene.popoverPresence > 0) {
    // Entering and leaving: up from the bottom edge, fading.
    const double presence = std::clamp(scene.popoverPresence, 0.0, 1.0);
    p.save();
    p.setOpacity(presence);
    // At presence 0 the card's top lies on the canvas's lower edge, so nothing of it shows; with
    // 200 points to go, a presence of 0.25 leaves it 150 below its place. The clamp keeps an
    // overshooting value from lifting the card too high.
    p.translate(0, (1 - presence) * (MapPosterAspects::canvasSize(scene.aspect).height() - chrome.popover.top()));
    paintPopover(p, scene, chrome, accent);
    p.restore();
  }
  p.restore();
}

}  // namespace

QColor routeColor(const PosterScene& scene) {
  return StudioPosterArt::color(MapRegionThemes::routeColor(scene.blueprint.regionTheme));
}

// Rectangles are in canvas points, free of camera and tilt, and give the popover at rest, not
// while it slides. Parts that do not apply stay null: switch and popover without interaction, the
// credit without a text.
Chrome layoutChrome(const PosterScene& scene, bool interactive) {
  const QSizeF canvas = MapPosterAspects::canvasSize(scene.aspect);
  Chrome chrome;
  const TitleFonts fonts;
  const QString kicker = MapRegionThemes::subtitle(scene.blueprint.regionTheme);
  const double badgeWidth = 44 + 10 + 46 + (interactive ? 10 + 62 : 0);
  const double textW = std::max({textWidth(fonts.kicker, kicker), textWidth(fonts.title, scene.blueprint.title),
                                 textWidth(fonts.subtitle, scene.blueprint.subtitle)});
  // Shrinks to the text but stops short of the badges: on a canvas 600 wide the cap is 600 - 44 -
  // 172 - 16 = 368 when interactive, and 440 without the switch.
  const double cardW = std::min(textW + 36, canvas.width() - 44 - badgeWidth - 16);
  const double cardH = 14 + lineHeight(fonts.kicker) + 5 + lineHeight(fonts.title) + 5 + lineHeight(fonts.subtitle) + 14;
  chrome.titleCard = QRectF(22, 22, cardW, cardH);
  // The edge still free, moving left as each badge is placed: at width 600 the compass spans 532
  // to 578 and the seal 478 to 522, which leaves 468 for the switch.
  double right = canvas.width() - 22;
  chrome.compass = QRectF(right - 46, 22, 46, 46);
  right -= 46 + 10;
  chrome.seal = QRectF(right - 44, 22, 44, 44);
  right -= 44 + 10;
  if (interactive) {
    chrome.nightButton = QRectF(right - 3 - 28, 25, 28, 28);
    chrome.dayButton = QRectF(chrome.nightButton.left() - 2 - 28, 25, 28, 28);
  }

  const QFont coordFont = font(10.5, QFont::DemiBold, Face::Mono);
  QFont captionFont = font(8.5, QFont::Bold, Face::Mono);
  captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
  const double capW = std::max(textWidth(coordFont, scene.blueprint.coordBadge),
                               textWidth(captionFont, QStringLiteral("ORVANE · 3D HAND-DRAWN ATLAS"))) + 24;
  const double capH = lineHeight(coordFont) + 2 + lineHeight(captionFont) + 16;
  const double bottom = canvas.height() - 22;
  chrome.caption = QRectF(22, bottom - capH, capW, capH);

  const QFont chipFont = font(8.5, QFont::DemiBold);
  const double chipW = 78, chipH = 5 + 50 + 3 + lineHeight(chipFont) + 5;
  std::vector<int> withPhotos;
  // Only the first three stops are looked at; a fourth does not take the place of one without a
  // photo.
  for (int i = 0; i < std::min<int>(3, int(scene.blueprint.stops.size())); ++i) {
    const auto& path = scene.blueprint.stops[size_t(i)].photoPath;
    if (path && scene.stopImages.contains(*path)) withPhotos.push_back(i);
  }
  // Aligned right: two chips take 2 * 78 + 9 = 165 points, so at width 600 they start at 413 and
  // 500 and end at 578.
  double x = canvas.width() - 22 - (withPhotos.size() * chipW + std::max<int>(0, int(withPhotos.size()) - 1) * 9);
  for (int index : withPhotos) {
    chrome.chips.emplace_back(index, QRectF(x, bottom - chipH, chipW, chipH));
    x += chipW + 9;
  }
  // In the margin under the chips, in the bottom right corner, where a map's credit is looked for.
  if (!scene.mapCredit.isEmpty()) {
    const QFont creditFont = font(7.5, QFont::Medium);
    // The cap keeps the credit from reaching left past the caption's right edge.
    const double w = std::min(textWidth(creditFont, scene.mapCredit) + 10, canvas.width() - 44 - capW);
    chrome.credit = QRectF(canvas.width() - 22 - w, bottom + 3, w, lineHeight(creditFont) + 3);
  }
  // The higher top of caption and chips. Without chips, bottom stands in, which lies below the
  // caption's top and so never wins.
  const double barTop = std::min(chrome.caption.top(), chrome.chips.empty() ? bottom : bottom - chipH);
  if (interactive && scene.selectedItem) {
    const double h = 66 + 28;
    chrome.popover = QRectF(24, barTop - 22 - 8 - h, canvas.width() - 48, h);
    chrome.popoverClose = QRectF(chrome.popover.right() - 14 - 26, chrome.popover.center().y() - 13, 26, 26);
  }
  return chrome;
}

// Layers can be asked for apart, so a caller can cache the still ones and redraw only the walker.
// They must then be put together in this order, since each lies over the one before.
void paintLayers(QPainter& painter, const PosterScene& scene, bool interactive, Layers layers) {
  const QSizeF canvas = MapPosterAspects::canvasSize(scene.aspect);
  const QColor accent = routeColor(scene);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(QPointF(), canvas), 12, 12);
  painter.setClipPath(clip, Qt::IntersectClip);
  // Painted before the camera applies, so paper still covers the edges that a panned, shrunk or
  // tilted stage leaves open.
  if (layers & Stage) painter.fillRect(QRectF(QPointF(), canvas), kPaper);
  painter.save();
  if (interactive) {
    const double tilt = scene.tilt.value_or(scene.is3DMode ? 1.0 : 0.0);
    // The stage transform goes on the left so that it acts first, and the caller's own transform,
    // such as a preview scale, still applies after it.
    painter.setWorldTransform(IllustratedMapLayout::stageTransform(scene.camera, tilt, canvas) *
                              painter.worldTransform());
  }
  if (layers & Stage) {
    paintStage(painter, scene, interactive, accent);
  }
  if ((layers & Walker) && interactive) {
    StudioPosterArt::drawWalker(painter, scene.walkerPosition, scene.walkerPhase, scene.walkerFacingLeft, accent);
  }
  // Drops camera and tilt but keeps the rounded clip for the chrome.
  painter.restore();
  if (layers & ChromeLayer) paintChrome(painter, scene, interactive, accent);
  painter.restore();
}

void paint(QPainter& painter, const PosterScene& scene, bool interactive) {
  paintLayers(painter, scene, interactive, Layers(Stage | Walker | ChromeLayer));
}

// The pixel ratio lets the painter work in canvas points: a 600 by 800 canvas at scale 2 gives
// 1200 by 1600 pixels. Interaction is off, so camera, tilt, walker, switch and popover are left
// out, while the night look and the highlighted marker remain.
QImage render(const PosterScene& scene, double scale) {
  const QSizeF canvas = MapPosterAspects::canvasSize(scene.aspect);
  QImage image(QSize(int(std::lround(canvas.width() * scale)), int(std::lround(canvas.height() * scale))),
               QImage::Format_ARGB32_Premultiplied);
  // Qt gives a null image when the size is empty or the memory cannot be had, and the caller
  // receives a null image in turn.
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(scale);
  QPainter painter(&image);
  paint(painter, scene, false);
  painter.end();
  // Back to 1, so that whoever draws the image next has it measured in plain pixels.
  image.setDevicePixelRatio(1);
  return image;
}

}  // namespace IllustratedMapPainter
