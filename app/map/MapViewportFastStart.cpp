/*
 * Keeps the last map camera in the settings and restores it. rememberCamera() filters and
 * throttles what is written; initialCamera() checks the stored values again when reading, since
 * they may be missing or unreadable. Position and altitude are judged separately: a bad position
 * gives the fallback, a bad altitude only the lowest one.
 */
#include "MapViewportFastStart.h"

#include "core/Settings.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace MapViewportFastStart {

namespace {
const QString kLat = QStringLiteral("Orvane.Map.LastLat");
const QString kLon = QStringLiteral("Orvane.Map.LastLon");
const QString kAlt = QStringLiteral("Orvane.Map.LastAlt");
}  // namespace

mapcanvas::Camera initialCamera() {
  Settings& settings = Settings::shared();
  const mapcanvas::Camera fallback{{31.23, 121.47}, 18'000'000};
  if (!settings.contains(kLat) || !settings.contains(kLon)) return fallback;
  bool latOk = false, lonOk = false, altOk = false;
  const mapcanvas::Coordinate center{settings.value(kLat).toDouble(&latOk), settings.value(kLon).toDouble(&lonOk)};
  if (!latOk || !lonOk || !center.isValid()) return fallback;
  double altitude = settings.value(kAlt, 0.0).toDouble(&altOk);  // a missing altitude reads as 0
  if (!altOk || !std::isfinite(altitude)) altitude = 0;
  // A kept altitude of 500 opens at 1,200, and so does a missing or unreadable one, which has
  // become 0.
  return {center, std::clamp(altitude, 1'200.0, 25'000'000.0)};
}

bool rememberCamera(const mapcanvas::Camera& camera, bool force) {
  static QElapsedTimer sinceLast;
  if (!camera.center.isValid() || !std::isfinite(camera.altitude) || camera.altitude <= 100) return false;
  // The timer is invalid before the first accepted call, so that one passes. Forced calls restart
  // it too.
  if (!force && sinceLast.isValid() && sinceLast.elapsed() < 1800) return false;
  sinceLast.start();
  Settings& settings = Settings::shared();
  settings.setValue(kLat, camera.center.latitude);
  settings.setValue(kLon, camera.center.longitude);
  settings.setValue(kAlt, camera.altitude);
  return true;
}

}  // namespace MapViewportFastStart
