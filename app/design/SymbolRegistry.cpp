/*
 * Turns symbol names into one-colour images: a fixed table leads from the name to a bundled SVG,
 * which is rendered at the wanted pixel size and then filled with the colour through its own
 * shape. A name missing from the table takes the same path with a drawn placeholder instead of the
 * SVG. pixmap() keeps its results in one cache for the whole process. paint() uses that cache on
 * the application's thread and renders a fresh QImage on any other, so the shared state that
 * workers reach is the read-only table and the locked set of reported names.
 */
#include "SymbolRegistry.h"

#include <QCache>
#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QSvgRenderer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <mutex>

// Must stay outside any namespace: Q_INIT_RESOURCE declares the resource's init function where it
// is used, and inside a namespace that declaration would name a different function and fail to
// link.
static void initDesignIcons() { Q_INIT_RESOURCE(design_icons); }

namespace {

Q_LOGGING_CATEGORY(lcSymbols, "orvane.design.symbols")

const QHash<QString, QString>& table() {
  // Built on the first call and only read afterwards. C++ makes the initialisation of a local
  // static thread-safe, so workers and the application's thread may look names up at the same
  // time. The resources are registered in the same step, so they are in place before any path from
  // this table can be opened.
  static const QHash<QString, QString> files = [] {
    initDesignIcons();  // the icons live in this static library
    // Several names may share one file, so different names do not promise different pictures:
    // "externaldrive" and "externaldrive.badge.xmark" look the same. The file name is relative to
    // the icon folder that resourcePath() puts in front. Should a name be listed twice, the later
    // entry wins.
    return QHash<QString, QString>{
      {"arrow.clockwise", "view-refresh-symbolic.svg"},
      {"arrow.counterclockwise", "edit-undo-symbolic.svg"},
      {"arrow.down", "go-down-symbolic.svg"},
      {"arrow.down.circle.fill", "go-down-symbolic.svg"},
      {"arrow.down.right.and.arrow.up.left", "view-restore-symbolic.svg"},
      {"arrow.down.to.line", "go-bottom-symbolic.svg"},
      {"arrow.down.to.line.compact", "go-bottom-symbolic.svg"},
      {"arrow.left.arrow.right", "object-flip-horizontal-symbolic.svg"},
      {"arrow.right", "go-next-symbolic.svg"},
      {"arrow.right.circle.fill", "go-next-symbolic.svg"},
      {"arrow.triangle.2.circlepath", "emblem-synchronizing-symbolic.svg"},
      {"arrow.triangle.branch", "send-to-symbolic.svg"},
      {"arrow.triangle.merge", "mail-reply-all-symbolic.svg"},
      {"arrow.up", "go-up-symbolic.svg"},
      {"arrow.up.forward", "go-jump-symbolic.svg"},
      {"arrow.up.forward.app", "go-jump-symbolic.svg"},
      {"arrow.up.right", "go-jump-symbolic.svg"},
      {"arrow.up.right.circle.fill", "go-jump-symbolic.svg"},
      {"arrow.up.right.square", "go-jump-symbolic.svg"},
      {"arrow.uturn.backward", "edit-undo-symbolic.svg"},
      {"arrow.uturn.backward.circle.fill", "edit-undo-symbolic.svg"},
      {"arrowshape.turn.up.right", "mail-forward-symbolic.svg"},
      {"backward.fill", "media-seek-backward-symbolic.svg"},
      {"bolt.fill", "power-profile-performance-symbolic.svg"},
      {"book.closed", "x-office-document-symbolic.svg"},
      {"book.closed.fill", "book-closed-fill.svg"},
      {"book.pages", "x-office-document-symbolic.svg"},
      {"books.vertical", "accessories-dictionary-symbolic.svg"},
      {"books.vertical.fill", "accessories-dictionary-symbolic.svg"},
      {"building.2", "building-2.svg"},
      {"building.columns", "building-2.svg"},
      {"calendar", "x-office-calendar-symbolic.svg"},
      {"cube.transparent", "cube.svg"},
      {"cursorarrow.click.2", "selection-mode-symbolic.svg"},
      {"calendar.day.timeline.left", "x-office-calendar-symbolic.svg"},
      {"camera", "camera-photo-symbolic.svg"},
      {"camera.aperture", "camera-photo-symbolic.svg"},
      {"camera.badge.clock", "appointment-soon-symbolic.svg"},
      {"camera.filters", "applications-graphics-symbolic.svg"},
      {"car.side", "car-side.svg"},
      {"checkmark", "object-select-symbolic.svg"},
      {"checkmark.circle", "emblem-ok-symbolic.svg"},
      {"chart.bar.xaxis", "chart-bar-xaxis.svg"},
      {"checkmark.circle.fill", "checkmark-circle-fill.svg"},
      {"checkmark.rectangle.stack", "emblem-ok-symbolic.svg"},
      {"checkmark.seal", "emblem-ok-symbolic.svg"},
      {"checkmark.seal.fill", "emblem-ok-symbolic.svg"},
      {"checkmark.shield", "security-high-symbolic.svg"},
      {"checklist", "view-list-bullet-symbolic.svg"},
      {"chevron.down", "pan-down-symbolic.svg"},
      {"chevron.left", "go-previous-symbolic.svg"},
      {"chevron.right", "go-next-symbolic.svg"},
      {"chevron.right.2", "go-last-symbolic.svg"},
      {"chevron.up", "pan-up-symbolic.svg"},
      {"cube.fill", "cube.svg"},
      {"chevron.up.chevron.down", "chevron-up-chevron-down.svg"},
      {"circle.dashed", "content-loading-symbolic.svg"},
      {"circle", "circle.svg"},
      {"circle.fill", "radio-checked-symbolic.svg"},
      {"circle.lefthalf.filled", "circle-lefthalf-filled.svg"},
      {"clock", "appointment-soon-symbolic.svg"},
      {"clock.arrow.circlepath", "document-open-recent-symbolic.svg"},
      {"clock.badge.checkmark", "document-open-recent-symbolic.svg"},
      {"cup.and.saucer", "cup-and-saucer.svg"},
      {"doc.badge.gearshape", "document-properties-symbolic.svg"},
      {"doc.on.doc", "edit-copy-symbolic.svg"},
      {"doc.text", "text-x-generic-symbolic.svg"},
      {"doc.text.image", "x-office-document-symbolic.svg"},
      {"ellipsis.circle", "view-more-horizontal-symbolic.svg"},
      {"exclamationmark.circle", "dialog-warning-symbolic.svg"},
      {"exclamationmark.circle.fill", "dialog-warning-symbolic.svg"},
      {"exclamationmark.shield.fill", "security-low-symbolic.svg"},
      {"exclamationmark.triangle", "dialog-warning-symbolic.svg"},
      {"exclamationmark.triangle.fill", "dialog-warning-symbolic.svg"},
      {"externaldrive", "drive-harddisk-symbolic.svg"},
      {"externaldrive.badge.checkmark", "drive-harddisk-symbolic.svg"},
      {"externaldrive.badge.exclamationmark", "drive-harddisk-symbolic.svg"},
      {"externaldrive.badge.questionmark", "drive-harddisk-symbolic.svg"},
      {"externaldrive.badge.timemachine", "drive-harddisk-symbolic.svg"},
      {"externaldrive.badge.xmark", "drive-harddisk-symbolic.svg"},
      {"externaldrive.fill", "drive-harddisk-usb-symbolic.svg"},
      {"eye", "eye.svg"},
      {"faceid", "faceid.svg"},
      {"fingerprint", "document-properties-symbolic.svg"},
      {"film.stack", "video-x-generic-symbolic.svg"},
      {"flame.fill", "weather-clear-symbolic.svg"},
      {"folder", "folder-symbolic.svg"},
      {"finder", "folder-open-symbolic.svg"},
      {"folder.badge.arrow.right", "folder-open-symbolic.svg"},
      {"folder.badge.checkmark", "folder-symbolic.svg"},
      {"folder.badge.gearshape", "folder-symbolic.svg"},
      {"folder.badge.plus", "folder-new-symbolic.svg"},
      {"folder.fill", "folder-symbolic.svg"},
      {"folder.fill.badge.plus", "folder-new-symbolic.svg"},
      {"forward.fill", "media-seek-forward-symbolic.svg"},
      {"gearshape", "preferences-system-symbolic.svg"},
      {"globe.asia.australia", "web-browser-symbolic.svg"},
      {"globe.asia.australia.fill", "web-browser-symbolic.svg"},
      {"hand.draw.fill", "document-edit-symbolic.svg"},
      {"heart", "heart.svg"},
      {"heart.fill", "emblem-favorite-symbolic.svg"},
      {"hourglass", "content-loading-symbolic.svg"},
      {"house", "house.svg"},
      {"icloud", "weather-overcast-symbolic.svg"},
      {"icloud.and.arrow.down", "folder-download-symbolic.svg"},
      {"icloud.slash", "network-offline-symbolic.svg"},
      {"info.circle", "info-circle.svg"},
      {"info.circle.fill", "dialog-information-symbolic.svg"},
      {"iphone", "phone-apple-iphone-symbolic.svg"},
      {"iphone.radiowaves.left.and.right", "phone-apple-iphone-symbolic.svg"},
      {"keyboard", "input-keyboard-symbolic.svg"},
      {"keyboard.badge.ellipsis", "input-keyboard-symbolic.svg"},
      {"laptopcomputer", "macwindow.svg"},
      {"leaf", "leaf.svg"},
      {"line.3.horizontal", "open-menu-symbolic.svg"},
      {"line.3.horizontal.decrease.circle", "view-sort-descending-symbolic.svg"},
      {"list.bullet.clipboard", "view-list-bullet-symbolic.svg"},
      {"location.fill", "mark-location-symbolic.svg"},
      {"location.magnifyingglass", "find-location-symbolic.svg"},
      {"location.slash", "location-services-disabled-symbolic.svg"},
      {"location.viewfinder", "find-location-symbolic.svg"},
      {"lock.shield", "changes-prevent-symbolic.svg"},
      {"lock.shield.fill", "changes-prevent-symbolic.svg"},
      {"livephoto", "livephoto.svg"},
      {"livephoto.slash", "livephoto-slash.svg"},
      {"macwindow", "macwindow.svg"},
      {"app", "macwindow.svg"},
      {"magnifyingglass", "system-search-symbolic.svg"},
      {"magnifyingglass.circle.fill", "system-search-symbolic.svg"},
      {"map", "map.svg"},
      {"map.fill", "mark-location-symbolic.svg"},
      {"mappin.and.ellipse", "mark-location-symbolic.svg"},
      {"mappin.circle.fill", "mark-location-symbolic.svg"},
      {"mappin.slash", "location-services-disabled-symbolic.svg"},
      {"message", "message.svg"},
      {"minus", "list-remove-symbolic.svg"},
      {"minus.circle", "list-remove-symbolic.svg"},
      {"minus.magnifyingglass", "zoom-out-symbolic.svg"},
      {"moon.fill", "weather-clear-night-symbolic.svg"},
      {"moon.stars", "weather-clear-night-symbolic.svg"},
      {"moon.stars.fill", "weather-clear-night-symbolic.svg"},
      {"mountain.2", "mountain-2.svg"},
      {"network.badge.shield.half.filled", "network-vpn-symbolic.svg"},
      {"pause.fill", "media-playback-pause-symbolic.svg"},
      {"paintpalette", "paintpalette.svg"},
      {"pawprint", "pawprint.svg"},
      {"person.crop.rectangle", "avatar-default-symbolic.svg"},
      {"panorama", "orientation-landscape-symbolic.svg"},
      {"person.crop.square", "avatar-default-symbolic.svg"},
      {"photo", "image-x-generic-symbolic.svg"},
      {"photo.badge.exclamationmark", "photo-badge-exclamationmark.svg"},
      {"photo.fill", "image-x-generic-symbolic.svg"},
      {"photo.on.rectangle", "image-x-generic-symbolic.svg"},
      {"photo.on.rectangle.angled", "image-x-generic-symbolic.svg"},
      {"photo.stack", "photo-stack.svg"},
      {"pin.fill", "view-pin-symbolic.svg"},
      {"play.fill", "media-playback-start-symbolic.svg"},
      {"plus", "list-add-symbolic.svg"},
      {"plus.circle", "list-add-symbolic.svg"},
      {"plus.magnifyingglass", "zoom-in-symbolic.svg"},
      {"point.topleft.down.to.point.bottomright.curvepath", "map.svg"},
      {"questionmark.circle.fill", "dialog-question-symbolic.svg"},
      {"rectangle.3.group", "view-app-grid-symbolic.svg"},
      {"rectangle.arrowtriangle.2.inward", "rectangle-arrowtriangle-2-inward.svg"},
      {"rectangle.compress.vertical", "view-restore-symbolic.svg"},
      {"rectangle.dashed", "selection-mode-symbolic.svg"},
      {"rectangle.expand.vertical", "view-fullscreen-symbolic.svg"},
      {"rectangle.inset.filled.and.person.filled", "rectangle-inset-filled-and-person-filled.svg"},
      {"rectangle.split.2x1", "view-dual-symbolic.svg"},
      {"rectangle.stack", "view-paged-symbolic.svg"},
      {"rectangle.stack.badge.minus", "view-paged-symbolic.svg"},
      {"scribble.variable", "document-edit-symbolic.svg"},
      {"sdcard", "media-flash-symbolic.svg"},
      {"sdcard.fill", "media-flash-symbolic.svg"},
      {"slider.horizontal.3", "preferences-system-symbolic.svg"},
      {"sparkles", "sparkles.svg"},
      {"sparkles.rectangle.stack", "sparkles.svg"},
      {"square.and.arrow.down", "document-save-symbolic.svg"},
      {"square.and.arrow.up", "document-send-symbolic.svg"},
      {"square.grid.2x2", "view-grid-symbolic.svg"},
      {"square.on.square", "edit-copy-symbolic.svg"},
      {"square.stack.3d.down.right", "square-stack-3d-down-right.svg"},
      {"square.stack.3d.forward.dottedline", "square-stack-3d-forward-dottedline.svg"},
      {"square.stack.3d.up", "view-paged-symbolic.svg"},
      {"scissors", "edit-cut-symbolic.svg"},
      {"square.stack.3d.up.fill", "view-paged-symbolic.svg"},
      {"star", "non-starred-symbolic.svg"},
      {"star.fill", "starred-symbolic.svg"},
      {"star.slash", "non-starred-symbolic.svg"},
      {"stop.circle.fill", "media-playback-stop-symbolic.svg"},
      {"stop.fill", "media-playback-stop-symbolic.svg"},
      {"sun.max.fill", "weather-clear-symbolic.svg"},
      {"text.viewfinder", "insert-text-symbolic.svg"},
      {"text.quote", "text-quote.svg"},
      {"trash", "user-trash-symbolic.svg"},
      {"trash.fill", "user-trash-symbolic.svg"},
      {"tray", "tray.svg"},
      {"tray.full", "tray-full.svg"},
      {"video", "video-x-generic-symbolic.svg"},
      {"video.slash", "camera-disabled-symbolic.svg"},
      {"wand.and.stars", "sparkles.svg"},
      {"xmark", "window-close-symbolic.svg"},
      {"xmark.circle", "window-close-symbolic.svg"},
      {"xmark.circle.fill", "window-close-symbolic.svg"},
      {"xmark.octagon.fill", "process-stop-symbolic.svg"},
      // The map's buttons and toolbox.
      {"scope", "find-location-symbolic.svg"},
      {"safari", "web-browser-symbolic.svg"},
      {"figure.walk", "avatar-default-symbolic.svg"},
      {"figure.walk.motion", "figure-walk-motion.svg"},
      {"internaldrive", "drive-harddisk-symbolic.svg"},
    };
  }();
  return files;
}

// Stands in for a missing icon: a dashed rounded frame with a dot in the middle. Only its coverage
// matters, since tinted() replaces the black with the wanted colour.
QImage placeholder(int px) {
  QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined memory, so it has to be cleared before anything is drawn on it.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The stroke grows with the size but never gets thinner than one pixel: 24 px gives 2, while 6
  // px would give 0.5 and is raised to 1.
  const qreal w = std::max(1.0, px / 12.0);
  p.setPen(QPen(Qt::black, w, Qt::DashLine));
  // The frame is inset by a full stroke width because half the stroke falls outside the rectangle.
  // At 24 px it runs from 2 to 22 and its stroke covers 1 to 23, so nothing is cut off at the
  // image's edge.
  p.drawRoundedRect(QRectF(w, w, px - 2 * w, px - 2 * w), px / 5.0, px / 5.0);
  // A point drawn with a round cap becomes a disc as wide as the pen, 3.2 across at 24 px.
  p.setPen(QPen(Qt::black, w * 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawPoint(QPointF(px / 2.0, px / 2.0));
  return img;
}

// The symbol at px pixels in one colour, keeping the icon's coverage.
QImage tinted(const QString& name, int px, const QColor& color) {
  QImage img;
  const QString path = SymbolRegistry::resourcePath(name);
  if (path.isEmpty()) {
    // Workers get here through paint(), so the set of reported names needs a lock. It is kept per
    // process and by name alone: an unknown symbol asked for in ten sizes still gives one warning.
    static std::mutex mutex;
    static QSet<QString> reported;
    std::lock_guard lock(mutex);
    if (!reported.contains(name)) {
      reported.insert(name);
      qCWarning(lcSymbols, "no icon for symbol \"%s\"; drawing a placeholder", qPrintable(name));
    }
    img = placeholder(px);
  } else {
    img = QImage(px, px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // The renderer is local to the call, so threads share no SVG state. Rendering straight at the
    // final pixel size keeps the edges sharp, where scaling a ready image would blur them.
    QSvgRenderer svg(path);
    // This painter ends with the block, which matters because an image can have only one active
    // painter and the tinting below opens another.
    QPainter p(&img);
    // The drawing is fitted to the full square without keeping its proportions, QSvgRenderer's
    // default, so an icon whose view box is not square comes out stretched.
    svg.render(&p, QRectF(0, 0, px, px));
  }
  QPainter p(&img);
  // SourceIn keeps the destination's alpha and takes the colour from the fill. A pixel half
  // covered by the icon becomes the colour at half strength, and with a colour of opacity 0.5 it
  // ends at 0.25. Empty pixels stay empty, and any colours inside the SVG are lost.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(img.rect(), color);
  return img;
}

}  // namespace

// Tells whether the table has an entry; the icon file itself is not opened.
bool SymbolRegistry::contains(const QString& name) { return table().contains(name); }

QString SymbolRegistry::resourcePath(const QString& name) {
  const auto it = table().constFind(name);
  // The empty result is the signal on which tinted() falls back to the placeholder.
  return it == table().constEnd() ? QString() : QStringLiteral(":/design/icons/") + *it;
}

// For the application's thread only: the cache has no lock, and pixmaps belong to the GUI thread.
// paint() keeps workers away from it.
QPixmap SymbolRegistry::pixmap(const QString& name, qreal side, const QColor& color, qreal dpr) {
  // The limit is compared with the sum of the costs given to insert(). When a new entry would
  // exceed it, the least recently used ones are dropped.
  static QCache<QString, QPixmap> cache(4 * 1024 * 1024);  // bytes
  // A side of 16 at a ratio of 1.5 gives 24 pixels. The lower bound of 1 avoids a null image when
  // a tiny side rounds to 0.
  const int px = std::max(1, int(std::lround(side * dpr)));
  const QString key = QStringLiteral("%1|%2|%3").arg(name).arg(px).arg(color.rgba(), 0, 16);
  // Returns a copy, which shares its pixels and is cheap. The cached object itself may be deleted
  // by any later insert, so its pointer must not be handed out.
  if (const QPixmap* hit = cache.object(key)) return *hit;
  QPixmap pm = QPixmap::fromImage(tinted(name, px, color));
  // Makes the pixmap count in logical units: 24 pixels at a ratio of 1.5 are drawn 16 wide.
  pm.setDevicePixelRatio(dpr);
  // The cache owns the new object and would delete it at once if its cost were above the limit.
  // The cost is therefore capped: a symbol of 2048 pixels takes 16 MiB but is entered as 4 MiB,
  // which keeps it and pushes out all others. The product is taken in 64 bits so that a large size
  // cannot overflow an int.
  cache.insert(key, new QPixmap(pm), int(std::min<qint64>(qint64(px) * px * 4, 4 * 1024 * 1024)));
  return pm;
}

void SymbolRegistry::paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
  // A rect of 40 by 20 gives a side of 20, centred so that 10 stays free on the left and on the
  // right.
  const qreal side = std::min(rect.width(), rect.height());
  // An empty or inverted rect draws nothing, and no warning is logged for an unknown name in it.
  if (side <= 0) return;
  // Only the device's ratio sets the resolution. A scale set on the painter is not counted, so
  // under one the finished image is resampled.
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QRectF target(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
  // Both branches use the same rounding to pixels, so a symbol has the same resolution on screen
  // and in a worker's image. The worker's branch renders the SVG again on each call.
  if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
    // Posters are drawn by workers: no pixmaps there, nor the screen's cache.
    painter.drawImage(target, tinted(name, std::max(1, int(std::lround(side * dpr))), color));
    return;
  }
  // The null source rect stands for the whole pixmap, which is fitted to the target.
  painter.drawPixmap(target, pixmap(name, side, color, dpr), QRectF());
}
