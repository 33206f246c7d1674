/*
 * Keeps one picture of a level's overlays and reuses it between frames. draw() checks the
 * picture's version, pixel ratio, area and zoom against the view, calls render() when one doesn't
 * fit, then places the picture on screen. Areas are compared after a shift by whole world widths,
 * so a picture stays usable when the view's centre is counted in another copy of the world.
 */
#include "OverlayLayer.h"

#include <QPainter>

#include <cmath>

namespace mapcanvas {

namespace {
constexpr double kMargin = 0.25;         // of the view's width and height, on each side
constexpr double kReachPixels = 40;      // lines and dots reach this far past an overlay's bounds
constexpr double kMaxStretch = 1.4143;   // enlarged or shrunk up to √2 before drawing again

// The whole number of world widths that brings the area nearest to the view: centres 0.9 worlds
// apart give a shift of one world, 0.4 apart give none.
double shiftTo(const MapRect& area, const Viewport& viewport) {
  return std::round((viewport.center().x - area.center().x) / kWorldSize) * kWorldSize;
}
}  // namespace

void OverlayLayer::render(const Viewport& viewport, qreal dpr, const std::vector<Item>& items) {
  // A view of 800 × 600 gets a picture of 1200 × 900, centred on the same point.
  const QSizeF size = viewport.size() * (1 + 2 * kMargin);
  const Viewport frame(viewport.center(), viewport.zoom(), size);
  // Stored before anything is drawn, so an area without overlays is remembered too, as a valid
  // picture with a null image, and isn't searched again each frame.
  picture_ = Picture{viewport.zoom(), version_, dpr, frame.visibleMapRect(), QImage()};
  const double perPixel = 1 / viewport.zoomScale();
  const MapRect reach = picture_.area.insetBy(-kReachPixels * perPixel, -kReachPixels * perPixel);
  RenderContext context;
  context.viewport = frame;
  context.devicePixelRatio = dpr;
  context.clipRect = QRectF(QPointF(), size).adjusted(-4, -4, 4, 4);
  QPainter painter;
  for (const Item& item : items) {
    // Each overlay is moved to the world copy nearest the picture, and the renderer gets the same
    // offset through the context.
    context.worldOffset = std::round((picture_.area.center().x - item.bounds.center().x) / kWorldSize) * kWorldSize;
    if (!item.bounds.offsetBy(context.worldOffset, 0).intersects(reach) || item.renderer->alpha() <= 0) continue;
    // The image is allocated at the first overlay that will be drawn, so an empty area costs no
    // memory.
    if (picture_.image.isNull()) {
      picture_.image = QImage((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
      picture_.image.setDevicePixelRatio(dpr);
      picture_.image.fill(Qt::transparent);
      painter.begin(&picture_.image);
      painter.setRenderHint(QPainter::Antialiasing);
    }
    painter.save();
    painter.setOpacity(item.renderer->alpha());
    item.renderer->draw(painter, context);
    painter.restore();
  }
}

void OverlayLayer::draw(QPainter& painter, const Viewport& viewport, qreal dpr, const std::vector<Item>& items,
                        bool still) {
  if (items.empty()) {
    picture_ = {};
    return;
  }
  const Picture& p = picture_;
  const bool current = p.valid() && p.version == version_ && p.devicePixelRatio == dpr;
  // Each zoom level doubles the scale: from 10 to 10.4 the picture is stretched 1.32 times and
  // kept, while 10.6 gives 1.52 and a new drawing.
  const double stretch = p.valid() ? std::exp2(viewport.zoom() - p.zoom) : 0;
  const bool covers = p.valid() && p.area.offsetBy(shiftTo(p.area, viewport), 0).insetBy(-1e-6, -1e-6).contains(
                                       viewport.visibleMapRect().center()) &&
                      [&] {
                        const MapRect visible = viewport.visibleMapRect();
                        const MapRect area = p.area.offsetBy(shiftTo(p.area, viewport), 0);
                        return visible.minX() >= area.minX() && visible.maxX() <= area.maxX() &&
                               visible.minY() >= area.minY() && visible.maxY() <= area.maxY();
                      }();
  // A still map accepts only the exact zoom, so the first still frame after a zoom replaces a
  // stretched picture with a sharp one.
  const bool usable = current && covers && (still ? p.zoom == viewport.zoom()
                                                  : stretch > 1 / kMaxStretch && stretch < kMaxStretch);
  if (!usable) render(viewport, dpr, items);
  if (picture_.image.isNull()) return;
  // Worked out afresh, because render() may have just replaced the picture.
  const MapRect area = picture_.area.offsetBy(shiftTo(picture_.area, viewport), 0);
  const QPointF a = viewport.toScreen({area.minX(), area.minY()}), b = viewport.toScreen({area.maxX(), area.maxY()});
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, picture_.zoom != viewport.zoom());
  if (picture_.zoom == viewport.zoom()) {
    // Unscaled: on whole device pixels, so it blits.
    painter.drawImage(QPointF(std::round(a.x() * dpr) / dpr, std::round(a.y() * dpr) / dpr), picture_.image);
  } else {
    painter.drawImage(QRectF(a, b), picture_.image);
  }
  painter.restore();
}

}  // namespace mapcanvas
