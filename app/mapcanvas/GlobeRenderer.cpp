#include "GlobeRenderer.h"

#include "mapcanvas/WorldData.h"

#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace mapcanvas {

namespace {

constexpr double kDegrees = std::numbers::pi / 180;

std::mutex textureMutex;
std::shared_ptr<const QImage> processTexture;

struct Vec {
  float x, y, z;
};

Vec normalized(Vec v) {
  const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / n, v.y / n, v.z / n};
}

// The key light's direction towards the surface it lights: the light looks down its -z axis,
// pitched by -0.36 rad and turned by 0.3 rad about y.
Vec keyLightTowards() {
  const double pitch = -0.36, yaw = 0.3;
  const double y = std::sin(pitch), zp = -std::cos(pitch);
  const double x = zp * std::sin(yaw), z = zp * std::cos(yaw);
  return normalized({float(-x), float(-y), float(-z)});
}

// v turned by the inverse of q.
inline Vec unrotate(const GlobeOrientation& q, Vec v) {
  // t = 2 · cross(-q.xyz, v); v' = v + w·t + cross(-q.xyz, t)
  const float qx = -q.x, qy = -q.y, qz = -q.z;
  const float tx = 2 * (qy * v.z - qz * v.y);
  const float ty = 2 * (qz * v.x - qx * v.z);
  const float tz = 2 * (qx * v.y - qy * v.x);
  return {v.x + q.w * tx + (qy * tz - qz * ty), v.y + q.w * ty + (qz * tx - qx * tz),
          v.z + q.w * tz + (qx * ty - qy * tx)};
}

// atan2 to about 1e-5 rad: a seventh-order odd polynomial on [0, 1] and the usual folding.
inline float fastAtan2(float y, float x) {
  const float ax = std::fabs(x), ay = std::fabs(y);
  const float mx = std::max(ax, ay), mn = std::min(ax, ay);
  const float a = mx > 0 ? mn / mx : 0.0f;
  const float s = a * a;
  float r = ((((-0.0046496475f * s + 0.0241728003f) * s - 0.0584510809f) * s + 0.1003782693f) * s - 0.1427627390f) * s;
  r = (r + 0.1999013615f) * s - 0.3332995169f;
  r = r * s * a + a;
  if (ay > ax) r = 1.57079637f - r;
  if (x < 0) r = 3.14159274f - r;
  return y < 0 ? -r : r;
}

// The earth picture as the inner loop reads it.
struct Texels {
  const uchar* bits;
  qsizetype stride;
  int w, h;
  float uScale, vScale;
  // Several texels fall on a pixel: the nearest serves as well as a blend and costs a quarter.
  bool nearest;

  explicit Texels(const QImage& image, bool nearest)
      : bits(image.constBits()), stride(image.bytesPerLine()), w(image.width()), h(image.height()),
        uScale(float(image.width()) / 6.28318548f), vScale(float(image.height()) / 3.14159274f), nearest(nearest) {}
  QRgb at(int x, int y) const { return reinterpret_cast<const QRgb*>(bits + y * stride)[x]; }
};

// The picture's colour at a point of the globe's own frame (y north, x east of the 0° meridian
// at +z), wrapping east-west.
inline void lookup(const Texels& t, Vec p, float& r, float& g, float& b) {
  const float longitude = fastAtan2(p.x, p.z);                              // -π…π
  const float latitude = fastAtan2(p.y, std::sqrt(p.x * p.x + p.z * p.z));  // -π/2…π/2
  const float u = (longitude + 3.14159274f) * t.uScale - 0.5f;
  const float v = (1.57079637f - latitude) * t.vScale - 0.5f;
  if (t.nearest) {
    int x = int(u + 0.5f);
    if (x >= t.w) x -= t.w;
    const QRgb c = t.at(std::max(x, 0), std::clamp(int(v + 0.5f), 0, t.h - 1));
    r = qRed(c), g = qGreen(c), b = qBlue(c);
    return;
  }
  const float fu = std::floor(u), fv = std::floor(v);
  const float du = u - fu, dv = v - fv;
  int x0 = int(fu);
  if (x0 < 0) x0 += t.w;
  if (x0 >= t.w) x0 -= t.w;
  const int x1 = x0 + 1 == t.w ? 0 : x0 + 1;
  const int y0 = std::clamp(int(fv), 0, t.h - 1), y1 = std::clamp(int(fv) + 1, 0, t.h - 1);
  const QRgb a = t.at(x0, y0), bb = t.at(x1, y0), c = t.at(x0, y1), d = t.at(x1, y1);
  const float w00 = (1 - du) * (1 - dv), w10 = du * (1 - dv), w01 = (1 - du) * dv, w11 = du * dv;
  r = w00 * qRed(a) + w10 * qRed(bb) + w01 * qRed(c) + w11 * qRed(d);
  g = w00 * qGreen(a) + w10 * qGreen(bb) + w01 * qGreen(c) + w11 * qGreen(d);
  b = w00 * qBlue(a) + w10 * qBlue(bb) + w01 * qBlue(c) + w11 * qBlue(d);
}

inline uchar toByte(float v) { return uchar(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// Two loads may race; the first one kept wins so every globe shares one picture.
std::shared_ptr<const QImage> keepTexture(QImage image) {
  std::lock_guard lock(textureMutex);
  if (!processTexture) processTexture = std::make_shared<const QImage>(std::move(image));
  return processTexture;
}

}  // namespace

QColor GlobeRenderer::fallbackColor() { return QColor::fromRgbF(0.06f, 0.12f, 0.22f); }

double GlobeRenderer::fieldOfViewForProgress(double progress) {
  double t = progress / 0.3;
  if (!(t > 0)) t = 0;
  t = std::min(t, 1.0);
  const double s = t * t * (3 - 2 * t);
  return 40 - 32.4 * s;
}

GlobeOrientation GlobeRenderer::orientation(double latitude, double longitude) {
  // First the place's meridian to the front (about y by -longitude), then its parallel to the
  // middle (about x by +latitude): q = q_x(latitude) · q_y(-longitude).
  const float hx = float(latitude * kDegrees / 2), hy = float(-longitude * kDegrees / 2);
  const float sx = std::sin(hx), cx = std::cos(hx), sy = std::sin(hy), cy = std::cos(hy);
  // (sx, 0, 0, cx) · (0, sy, 0, cy)
  return {sx * cy, cx * sy, sx * sy, cx * cy};
}

QString GlobeRenderer::orientationKey(double latitude, double longitude) {
  return QString::asprintf("%.4f_%.4f", latitude, longitude);
}

QStringList GlobeRenderer::texturePaths() {
  QStringList paths;
  if (QCoreApplication::instance())
    paths << QCoreApplication::applicationDirPath() + QStringLiteral("/earth_equirect_2048.png");
  paths << WorldData::defaultDirectory() + QStringLiteral("/maps/earth/bluemarble/bluemarble.jpg");
  return paths;
}

QImage GlobeRenderer::loadTexture(const QStringList& paths) {
  for (const QString& path : paths) {
    if (!QFileInfo(path).isFile()) continue;
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull() || image.width() < 2 || image.height() < 2) continue;
    return image.convertToFormat(QImage::Format_RGB32);
  }
  return {};
}

std::shared_ptr<const QImage> GlobeRenderer::sharedTexture() {
  std::lock_guard lock(textureMutex);
  return processTexture;
}

QCoro::Task<std::shared_ptr<const QImage>> GlobeRenderer::loadSharedTexture() {
  if (auto texture = sharedTexture()) co_return texture;
  QFuture<QImage> reading = QtConcurrent::run([] { return loadTexture(); });
  QImage image = co_await reading;
  if (image.isNull()) co_return std::shared_ptr<const QImage>();
  co_return keepTexture(std::move(image));
}

GlobeRenderer::GlobeRenderer(std::shared_ptr<const QImage> texture) : texture_(std::move(texture)) {}

const GlobeRenderer::Geometry& GlobeRenderer::geometryFor(QSize size, const View& view) {
  if (geometry_.size == size && geometry_.view.projection == view.projection &&
      geometry_.view.fieldOfView == view.fieldOfView && geometry_.view.lit == view.lit && !geometry_.bands.empty())
    return geometry_;
  geometry_.size = size;
  geometry_.view = view;
  const int w = size.width(), h = size.height();
  const double cx = w / 2.0, cy = h / 2.0;
  const bool ortho = view.projection == Projection::orthographic;
  const double D = kCameraDistance;
  const double tanHalf = std::tan(std::clamp(view.fieldOfView, 0.5, 170.0) * kDegrees / 2);
  // The rim's radius on screen, in pixels.
  const double rim = ortho ? std::min(w, h) / 2.0 : std::tan(std::asin(1 / D)) / tanHalf * (h / 2.0);
  const Vec key = keyLightTowards();
  const Vec half = normalized({key.x, key.y, key.z + 1});  // Blinn: between the light and the camera (down -z)
  // Light: ambient 0.26 of a cool blue, the key 0.92 of a warm white; a broad faint sheen.
  const float ambient[3] = {0.26f * 0.58f, 0.26f * 0.72f, 0.26f * 0.92f};
  const float keyColor[3] = {0.92f * 1.0f, 0.92f * 0.985f, 0.92f * 0.955f};
  const int y0 = std::max(0, int(std::floor(cy - rim - 1))), y1 = std::min(h, int(std::ceil(cy + rim + 1)));
  const int x0 = std::max(0, int(std::floor(cx - rim - 1))), x1 = std::min(w, int(std::ceil(cx + rim + 1)));
  const float fcx = float(cx), fcy = float(cy), frim = float(rim), fD = float(D), ftan = float(tanHalf), halfH = h / 2.0f;
  auto row = [&](int py, std::vector<Sample>& out) {
    for (int px = x0; px < x1; ++px) {
      const float dx = px + 0.5f - fcx, dy = fcy - (py + 0.5f);
      const float r = std::sqrt(dx * dx + dy * dy);
      const float alpha = std::clamp(frim - r + 0.5f, 0.0f, 1.0f);
      if (alpha <= 0) continue;
      Vec n;
      if (ortho) {
        float x = dx / frim, y = dy / frim;
        const float len2 = x * x + y * y;
        if (len2 > 1) {
          const float len = std::sqrt(len2);
          x /= len, y /= len;
        }
        n = {x, y, std::sqrt(std::max(0.0f, 1 - x * x - y * y))};
      } else {
        // The ray from the camera at (0, 0, D) through the pixel, hitting the unit sphere; pixels
        // just past the rim take its edge.
        const float rx = dx / halfH * ftan, ry = dy / halfH * ftan;
        const float inv = 1 / std::sqrt(rx * rx + ry * ry + 1);
        const float ux = rx * inv, uy = ry * inv, uz = -inv;
        const float b = fD * uz;
        const float disc = std::max(0.0f, b * b - (fD * fD - 1));
        const float t = -b - std::sqrt(disc);
        n = normalized({ux * t, uy * t, fD + uz * t});
      }
      float lr = 1, lg = 1, lb = 1, sheen = 0;
      if (view.lit) {
        const float diffuse = std::max(0.0f, n.x * key.x + n.y * key.y + n.z * key.z);
        lr = ambient[0] + keyColor[0] * diffuse;
        lg = ambient[1] + keyColor[1] * diffuse;
        lb = ambient[2] + keyColor[2] * diffuse;
        // A shininess of 0.18 of SceneKit's scale: an exponent of about 24, taken by squaring.
        const float nh = std::max(0.0f, n.x * half.x + n.y * half.y + n.z * half.z);
        const float n2 = nh * nh, n4 = n2 * n2, n8 = n4 * n4;
        sheen = diffuse > 0 ? 255 * 0.1f * 0.92f * (n8 * n8 * n8) : 0;
      }
      const auto unit = [](float v) {
        const float scaled = std::clamp(v, -1.0f, 1.0f) * 32767;
        return qint16(scaled >= 0 ? scaled + 0.5f : scaled - 0.5f);
      };
      const auto byte = [](float v) { return quint8(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
      const Sample s{py * w + px, unit(n.x), unit(n.y), unit(n.z), byte(alpha * 255),
                     byte(lr * kLightUnit), byte(lg * kLightUnit), byte(lb * kLightUnit), byte(sheen * 10)};
      out.push_back(s);
    }
  };
  // Bands of rows of about 20,000 pixels, filled on the worker threads.
  const int rowsPerBand = std::max(1, 20'000 / std::max(1, x1 - x0));
  std::vector<std::pair<int, int>> ranges;
  for (int y = y0; y < y1; y += rowsPerBand) ranges.emplace_back(y, std::min(y1, y + rowsPerBand));
  geometry_.bands.assign(ranges.size(), {});
  auto fill = [&](const std::pair<int, int>& range) {
    std::vector<Sample>& band = geometry_.bands[size_t(&range - ranges.data())];
    band.reserve(size_t(range.second - range.first) * size_t(x1 - x0));
    for (int py = range.first; py < range.second; ++py) row(py, band);
  };
  if (ranges.size() == 1) {
    fill(ranges.front());
  } else {
    QtConcurrent::blockingMap(ranges, fill);
  }
  return geometry_;
}

QImage GlobeRenderer::render(QSize size, GlobeOrientation orientation, const View& view) {
  QImage frame(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::transparent);
  const Geometry& geometry = geometryFor(frame.size(), view);
  auto* pixels = reinterpret_cast<QRgb*>(frame.bits());
  const QImage* texture = hasTexture() ? texture_.get() : nullptr;
  // Texels per pixel at the middle of the globe, where they are fewest.
  double arc = 2.0 / std::max(1, std::min(frame.width(), frame.height()));
  if (view.projection == Projection::perspective)
    arc = 2 * std::tan(std::clamp(view.fieldOfView, 0.5, 170.0) * kDegrees / 2) / frame.height() * (kCameraDistance - 1);
  const std::optional<Texels> texels =
      texture ? std::optional<Texels>(std::in_place, *texture, arc * texture->height() / std::numbers::pi > 1.5) : std::nullopt;
  const QColor fallback = fallbackColor();
  const float fr = fallback.red(), fg = fallback.green(), fb = fallback.blue();
  auto draw = [&](const std::vector<Sample>& band) {
    constexpr float kNormal = 1.0f / 32767, kLight = 1.0f / kLightUnit;
    for (const Sample& s : band) {
      float r = fr, g = fg, b = fb;
      if (texels) lookup(*texels, unrotate(orientation, {s.nx * kNormal, s.ny * kNormal, s.nz * kNormal}), r, g, b);
      const float sheen = s.sheen * 0.1f;
      r = r * s.lr * kLight + sheen, g = g * s.lg * kLight + sheen, b = b * s.lb * kLight + sheen;
      if (s.alpha == 255) {
        pixels[s.offset] = qRgb(toByte(r), toByte(g), toByte(b));
      } else {
        const float a = s.alpha * (1.0f / 255);
        pixels[s.offset] = qRgba(toByte(r * a), toByte(g * a), toByte(b * a), s.alpha);
      }
    }
  };
  if (geometry.bands.size() == 1) {
    draw(geometry.bands.front());
  } else {
    QtConcurrent::blockingMap(geometry_.bands, draw);
  }
  return frame;
}

}  // namespace mapcanvas
