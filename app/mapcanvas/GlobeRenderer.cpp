#include "GlobeRenderer.h"

#include "core/WorkerPool.h"
#include "mapcanvas/WorldData.h"

#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>

namespace mapcanvas {

namespace {

constexpr double kDegrees = std::numbers::pi / 180;

std::mutex textureMutex;
std::shared_ptr<const QImage> processTexture;
std::shared_ptr<const GlobeRenderer::Levels> processLevels;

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

// A level of the earth picture as the inner loop reads it.
struct Texels {
  const uchar* bits;
  qsizetype stride;
  int w, h;
  float uScale, vScale;
  // Several texels fall on a pixel: the nearest serves as well as a blend and costs a quarter.
  bool nearest;
  // From the full picture's texel coordinates to this level's: (u + 0.5) · ku − 0.5.
  float ku, kv;

  Texels(const QImage& image, bool nearest, const QImage& full)
      : bits(image.constBits()), stride(image.bytesPerLine()), w(image.width()), h(image.height()),
        uScale(float(image.width()) / 6.28318548f), vScale(float(image.height()) / 3.14159274f), nearest(nearest),
        ku(float(image.width()) / float(full.width())), kv(float(image.height()) / float(full.height())) {}
  QRgb at(int x, int y) const { return reinterpret_cast<const QRgb*>(bits + y * stride)[x]; }
};

inline uchar toByte(float v) { return uchar(std::min(std::max(v + 0.5f, 0.0f), 255.0f)); }

// The smallest level is a few texels high.
constexpr int kSmallestLevel = 8;

std::shared_ptr<const GlobeRenderer::Levels> makeLevels(const QImage& picture) {
  auto levels = std::make_shared<GlobeRenderer::Levels>();
  levels->push_back(picture);
  while (levels->back().height() > kSmallestLevel && levels->back().width() > kSmallestLevel) {
    const QImage& last = levels->back();
    // Qt's smooth scaling averages the area each new texel covers.
    levels->push_back(last.scaled((last.width() + 1) / 2, (last.height() + 1) / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB32));
  }
  return levels;
}

// The frame's helpers, the globe's own, so a frame never waits behind other work.
QThreadPool& helpers() {
  static QThreadPool& pool = WorkerPool::make(std::max(1, QThread::idealThreadCount() - 1));
  return pool;
}

// Runs work(i) for every i below count: the calling thread takes items too and the helpers the
// rest, each item once by whoever comes first, so a thread the machine holds back holds back one
// item at most. Returns once all are done; a helper that starts later finds nothing left.
template <typename Work>
void forEach(int count, Work& work) {
  if (count <= 1) {
    if (count == 1) work(0);
    return;
  }
  struct Shared {
    std::atomic<int> next{0}, finished{0};
    int count = 0;
    std::function<void(int)> work;
    void run() {
      for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
        work(i);
        if (finished.fetch_add(1) + 1 == count) finished.notify_all();
      }
    }
  };
  auto shared = std::make_shared<Shared>();
  shared->count = count;
  shared->work = [&work](int i) { work(i); };
  const int helping = std::min(count - 1, helpers().maxThreadCount());
  for (int k = 0; k < helping; ++k) {
    helpers().start([shared] { shared->run(); });
  }
  shared->run();
  for (int done = shared->finished.load(); done < count; done = shared->finished.load()) shared->finished.wait(done);
}

// Two loads may race; the first one kept wins so every globe shares one picture.
std::shared_ptr<const QImage> keepTexture(QImage image, std::shared_ptr<const GlobeRenderer::Levels> levels) {
  std::lock_guard lock(textureMutex);
  if (!processTexture) {
    processTexture = std::make_shared<const QImage>(std::move(image));
    processLevels = std::move(levels);
  }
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
  using Loaded = std::pair<QImage, std::shared_ptr<const Levels>>;
  QFuture<Loaded> reading = QtConcurrent::run([] {
    QImage image = loadTexture();
    auto levels = image.isNull() ? nullptr : makeLevels(image);
    return Loaded(std::move(image), std::move(levels));
  });
  Loaded loaded = co_await reading;
  if (loaded.first.isNull()) co_return std::shared_ptr<const QImage>();
  co_return keepTexture(std::move(loaded.first), std::move(loaded.second));
}

std::shared_ptr<const GlobeRenderer::Levels> GlobeRenderer::levelsOf(const std::shared_ptr<const QImage>& texture) {
  if (!texture || texture->isNull()) return nullptr;
  {
    std::lock_guard lock(textureMutex);
    if (texture == processTexture && processLevels) return processLevels;
  }
  return makeLevels(*texture);
}

// The disk is cut into square blocks. Inside the rim the picture's (u, v) and the light change
// smoothly, so they are found at the blocks' corners and blended across each block. A block whose
// middle strays from the blend (towards the rim, round a pole) is split in four, down to pixels;
// the rim itself, where coverage changes, is drawn pixel by pixel. All a frame needs is kept
// between frames.
namespace {

constexpr int kBlock = 8;
// How far a blended (u, v) may stray from the true one, in texels of the level read: a quarter
// moves a coastline by a quarter of a pixel at most.
constexpr float kBlendTolerance = 0.25f;

// Light on the picture's colour: colour × (r, g, b) + sheen.
struct Shade {
  float r = 1, g = 1, b = 1, sheen = 0;
};

// A corner of the block grid.
struct Node {
  Vec normal;  // the sphere point seen, in the camera's frame
  Shade shade;
  bool inside = false;  // deep enough in the disk for the blocks around it to be blended
};

// A rim pixel, drawn on its own.
struct Sample {
  qint32 offset;  // pixel index in the frame
  float alpha;    // coverage
  float farthest;  // its block's, see Band
  Vec normal;
  Shade shade;
};

// A corner of a block as a frame blends it.
struct Corner {
  float u, v;
  Shade shade;
};

// Rows of blocks, filled and drawn by one worker.
struct Band {
  int row0 = 0, row1 = 0;        // block rows [row0, row1)
  std::vector<Node> nodes;       // node rows row0…row1, columns + 1 each
  std::vector<uchar> blended;    // per block: whether it lies wholly inside the rim
  // Per block: how far its corner farthest from the disk's centre lies; a pixel spans more of the
  // sphere further out, so this picks the level of the picture the whole block reads.
  std::vector<float> farthest;
  std::vector<Node> middles;     // per blended block: the point at its middle
  std::vector<Sample> samples;   // the rim pixels of the band
  std::vector<float> uv;         // per frame: the picture's (u, v) at each node
  std::vector<float> middleUv;   // per frame: the full picture's (u, v) at each block's middle
};

// The key light's diffuse and sheen at a sphere point.
struct Lighting {
  Vec key = keyLightTowards();
  Vec half = normalized({key.x, key.y, key.z + 1});  // Blinn: between the light and the camera (down -z)
  // Light: ambient 0.26 of a cool blue, the key 0.92 of a warm white; a broad faint sheen.
  float ambient[3] = {0.26f * 0.58f, 0.26f * 0.72f, 0.26f * 0.92f};
  float keyColor[3] = {0.92f * 1.0f, 0.92f * 0.985f, 0.92f * 0.955f};

  Shade at(Vec n) const {
    const float diffuse = std::max(0.0f, n.x * key.x + n.y * key.y + n.z * key.z);
    // A shininess of 0.18 of SceneKit's scale: an exponent of about 24, taken by squaring.
    const float nh = std::max(0.0f, n.x * half.x + n.y * half.y + n.z * half.z);
    const float n2 = nh * nh, n4 = n2 * n2, n8 = n4 * n4;
    return {ambient[0] + keyColor[0] * diffuse, ambient[1] + keyColor[1] * diffuse, ambient[2] + keyColor[2] * diffuse,
            diffuse > 0 ? 255 * 0.1f * 0.92f * (n8 * n8 * n8) : 0};
  }
};

// The picture's (u, v) in texels at a point of the globe's own frame.
inline void texelAt(const Texels& t, Vec p, float& u, float& v) {
  u = (fastAtan2(p.x, p.z) + 3.14159274f) * t.uScale - 0.5f;
  v = (1.57079637f - fastAtan2(p.y, std::sqrt(p.x * p.x + p.z * p.z))) * t.vScale - 0.5f;
}

// Blends two texels 256ths apart, red and blue side by side.
inline quint32 blend(quint32 a, quint32 b, quint32 f) {
  const quint32 rb = (((a & 0xff00ffu) * (256 - f) + (b & 0xff00ffu) * f) >> 8) & 0xff00ffu;
  const quint32 g = (((a & 0xff00u) * (256 - f) + (b & 0xff00u) * f) >> 8) & 0xff00u;
  return rb | g;
}

// Texel coordinates in fixed point, 12 bits of fraction; u is kept two widths to the east so it
// stays positive.
constexpr float kFixed = 4096;

// The picture's colour at fixed-point (u + 2 widths, v + 1).
inline QRgb texelBlend(const Texels& t, int ui, int vi) {
  if (t.nearest) {
    int x = (ui + 2048) >> 12;
    while (x >= t.w) x -= t.w;
    return t.at(x, std::clamp(((vi + 2048) >> 12) - 1, 0, t.h - 1));
  }
  int x0 = ui >> 12;
  while (x0 >= t.w) x0 -= t.w;
  const int x1 = x0 + 1 == t.w ? 0 : x0 + 1;
  const int y = (vi >> 12) - 1, y0 = std::clamp(y, 0, t.h - 1), y1 = std::clamp(y + 1, 0, t.h - 1);
  const quint32 fx = quint32(ui >> 4) & 255, fy = quint32(vi >> 4) & 255;
  return blend(blend(t.at(x0, y0), t.at(x1, y0), fx), blend(t.at(x0, y1), t.at(x1, y1), fx), fy);
}

// A row of a blended block in fixed point: the texel with 12 bits of fraction, the light with 16,
// each stepped by a constant from pixel to pixel.
struct Span {
  int u, v, stepU, stepV;
  int r, g, b, sheen, stepR, stepG, stepB, stepSheen;
};

void shadeRow(const Texels& t, Span s, QRgb* out, int count) {
  for (int i = 0; i < count; ++i) {
    const QRgb texel = texelBlend(t, s.u, s.v);
    const int sheen = (s.sheen >> 8) + 128;
    const int r = std::min(255, (int(qRed(texel)) * (s.r >> 8) + sheen) >> 8);
    const int g = std::min(255, (int(qGreen(texel)) * (s.g >> 8) + sheen) >> 8);
    const int b = std::min(255, (int(qBlue(texel)) * (s.b >> 8) + sheen) >> 8);
    out[i] = 0xff000000u | quint32(r) << 16 | quint32(g) << 8 | quint32(b);
    s.u += s.stepU, s.v += s.stepV;
    s.r += s.stepR, s.g += s.stepG, s.b += s.stepB, s.sheen += s.stepSheen;
  }
}

// The same, up to eight pixels at once, blended texels gathered eight at a time; the same
// integers as shadeRow, so the same pixels. Lanes past `count` read texels too (wrapped and
// clamped into the picture like the others) but are not stored.
__attribute__((target("avx2"))) void shadeRow8(const Texels& t, const Span& s, QRgb* out, int count) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
#define ORVANE_RAMP(start, step) _mm256_add_epi32(_mm256_set1_epi32(start), _mm256_mullo_epi32(lane, _mm256_set1_epi32(step)))
  const __m256i u = ORVANE_RAMP(s.u, s.stepU), v = ORVANE_RAMP(s.v, s.stepV);
  const __m256i lr = ORVANE_RAMP(s.r, s.stepR), lg = ORVANE_RAMP(s.g, s.stepG), lb = ORVANE_RAMP(s.b, s.stepB);
  const __m256i ls = ORVANE_RAMP(s.sheen, s.stepSheen);
#undef ORVANE_RAMP
  const __m256i zero = _mm256_setzero_si256(), width = _mm256_set1_epi32(t.w), m255 = _mm256_set1_epi32(255);
  // u is two widths to the east: back into the picture, across the seam either way.
  __m256i x0 = _mm256_sub_epi32(_mm256_srai_epi32(u, 12), _mm256_set1_epi32(2 * t.w));
  x0 = _mm256_add_epi32(x0, _mm256_and_si256(_mm256_cmpgt_epi32(zero, x0), width));
  x0 = _mm256_sub_epi32(x0, _mm256_andnot_si256(_mm256_cmpgt_epi32(width, x0), width));
  __m256i x1 = _mm256_add_epi32(x0, _mm256_set1_epi32(1));
  x1 = _mm256_andnot_si256(_mm256_cmpeq_epi32(x1, width), x1);
  const __m256i y = _mm256_sub_epi32(_mm256_srai_epi32(v, 12), _mm256_set1_epi32(1)), top = _mm256_set1_epi32(t.h - 1);
  const __m256i y0 = _mm256_min_epi32(_mm256_max_epi32(y, zero), top);
  const __m256i y1 = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(y, _mm256_set1_epi32(1)), zero), top);
  const __m256i stride = _mm256_set1_epi32(int(t.stride / 4));
  const __m256i row0 = _mm256_mullo_epi32(y0, stride), row1 = _mm256_mullo_epi32(y1, stride);
  const auto* bits = reinterpret_cast<const int*>(t.bits);
  const __m256i at0 = _mm256_add_epi32(row0, x0), at1 = _mm256_add_epi32(row1, x0);
  __m256i a, b, c, d;
  const __m256i seam = _mm256_cmpeq_epi32(x0, _mm256_set1_epi32(t.w - 1));
  if (_mm256_testz_si256(seam, seam)) {
    // Each texel with its east neighbour, side by side in the row, read as one pair: half as many
    // reads, each a plain load (cheaper than a gather on the machines measured).
    const __m256i apart = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    auto split = [&](__m256i at, __m256i& left, __m256i& right) __attribute__((target("avx2"))) {
      alignas(32) int index[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(index), at);
      auto pair = [&](int k) {
        long long p;
        std::memcpy(&p, t.bits + qsizetype(index[k]) * 4, sizeof p);
        return p;
      };
      const __m256i low = _mm256_permutevar8x32_epi32(_mm256_setr_epi64x(pair(0), pair(1), pair(2), pair(3)), apart);
      const __m256i high = _mm256_permutevar8x32_epi32(_mm256_setr_epi64x(pair(4), pair(5), pair(6), pair(7)), apart);
      left = _mm256_permute2x128_si256(low, high, 0x20);
      right = _mm256_permute2x128_si256(low, high, 0x31);
    };
    split(at0, a, b);
    split(at1, c, d);
  } else {
    // A lane at the picture's east edge: its neighbour is at the row's start.
    a = _mm256_i32gather_epi32(bits, at0, 4);
    b = _mm256_i32gather_epi32(bits, _mm256_add_epi32(row0, x1), 4);
    c = _mm256_i32gather_epi32(bits, at1, 4);
    d = _mm256_i32gather_epi32(bits, _mm256_add_epi32(row1, x1), 4);
  }
  const __m256i fx = _mm256_and_si256(_mm256_srai_epi32(u, 4), m255), fy = _mm256_and_si256(_mm256_srai_epi32(v, 4), m255);
  const __m256i redBlue = _mm256_set1_epi32(0xff00ff), green = _mm256_set1_epi32(0xff00), whole = _mm256_set1_epi32(256);
#define ORVANE_BLEND(p, q, f)                                                                                                  \
  _mm256_or_si256(                                                                                                             \
      _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(p, redBlue), _mm256_sub_epi32(whole, f)), \
                                                          _mm256_mullo_epi32(_mm256_and_si256(q, redBlue), f)),                \
                                         8),                                                                                   \
                       redBlue),                                                                                               \
      _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(p, green), _mm256_sub_epi32(whole, f)), \
                                                          _mm256_mullo_epi32(_mm256_and_si256(q, green), f)),                  \
                                         8),                                                                                   \
                       green))
  const __m256i upper = ORVANE_BLEND(a, b, fx), lower = ORVANE_BLEND(c, d, fx);
  const __m256i texel = ORVANE_BLEND(upper, lower, fy);
#undef ORVANE_BLEND
  const __m256i sheen = _mm256_add_epi32(_mm256_srai_epi32(ls, 8), _mm256_set1_epi32(128));
  const __m256i r = _mm256_min_epi32(
      m255, _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(texel, 16), m255), _mm256_srai_epi32(lr, 8)), sheen), 8));
  const __m256i g = _mm256_min_epi32(
      m255, _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(texel, 8), m255), _mm256_srai_epi32(lg, 8)), sheen), 8));
  const __m256i bl = _mm256_min_epi32(
      m255, _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(texel, m255), _mm256_srai_epi32(lb, 8)), sheen), 8));
  const __m256i pixel = _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(int(0xff000000u)), _mm256_slli_epi32(r, 16)),
                                        _mm256_or_si256(_mm256_slli_epi32(g, 8), bl));
  if (count >= 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pixel);
  } else {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out), _mm256_cmpgt_epi32(_mm256_set1_epi32(count), lane), pixel);
  }
}

const bool kEightAtOnce = __builtin_cpu_supports("avx2");

// The disk as the eight-lane sums below see it.
struct Lens {
  bool ortho;
  float cx, cy, rim, tanHalf, halfH;
};

// The sphere's points and light at (px + i·step, py) for i below count, eight at once: the same
// sums in the same order as Geometry::normalAt and Lighting::at, so the same numbers.
__attribute__((target("avx2"))) void pointsAlong8(const Lens& lens, const Lighting& light, bool lit, float px, float step,
                                                   float py, int count, Node* out) {
  const __m256 lane = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1);
  const __m256 dy = _mm256_set1_ps(lens.cy - py);
  for (int i = 0; i < count; i += 8) {
    const __m256 x = _mm256_add_ps(_mm256_set1_ps(px + float(i) * step), _mm256_mul_ps(lane, _mm256_set1_ps(step)));
    const __m256 dx = _mm256_sub_ps(x, _mm256_set1_ps(lens.cx));
    __m256 nx, ny, nz;
    if (lens.ortho) {
      const __m256 rim = _mm256_set1_ps(lens.rim);
      nx = _mm256_div_ps(dx, rim), ny = _mm256_div_ps(dy, rim);
      const __m256 len2 = _mm256_add_ps(_mm256_mul_ps(nx, nx), _mm256_mul_ps(ny, ny));
      const __m256 outside = _mm256_cmp_ps(len2, one, _CMP_GT_OQ);
      const __m256 len = _mm256_blendv_ps(one, _mm256_sqrt_ps(len2), outside);
      nx = _mm256_blendv_ps(nx, _mm256_div_ps(nx, len), outside), ny = _mm256_blendv_ps(ny, _mm256_div_ps(ny, len), outside);
      nz = _mm256_sqrt_ps(_mm256_max_ps(_mm256_sub_ps(_mm256_sub_ps(one, _mm256_mul_ps(nx, nx)), _mm256_mul_ps(ny, ny)), zero));
    } else {
      const float D = float(GlobeRenderer::kCameraDistance);
      const __m256 halfH = _mm256_set1_ps(lens.halfH), tanHalf = _mm256_set1_ps(lens.tanHalf), d = _mm256_set1_ps(D);
      const __m256 rx = _mm256_mul_ps(_mm256_div_ps(dx, halfH), tanHalf), ry = _mm256_mul_ps(_mm256_div_ps(dy, halfH), tanHalf);
      const __m256 inv = _mm256_div_ps(one, _mm256_sqrt_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(rx, rx), _mm256_mul_ps(ry, ry)), one)));
      const __m256 ux = _mm256_mul_ps(rx, inv), uy = _mm256_mul_ps(ry, inv), uz = _mm256_sub_ps(zero, inv);
      const __m256 b = _mm256_mul_ps(d, uz);
      const __m256 disc = _mm256_max_ps(_mm256_sub_ps(_mm256_mul_ps(b, b), _mm256_set1_ps(D * D - 1)), zero);
      const __m256 t = _mm256_sub_ps(_mm256_sub_ps(zero, b), _mm256_sqrt_ps(disc));
      const __m256 hx = _mm256_mul_ps(ux, t), hy = _mm256_mul_ps(uy, t), hz = _mm256_add_ps(d, _mm256_mul_ps(uz, t));
      const __m256 n = _mm256_sqrt_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(hx, hx), _mm256_mul_ps(hy, hy)), _mm256_mul_ps(hz, hz)));
      nx = _mm256_div_ps(hx, n), ny = _mm256_div_ps(hy, n), nz = _mm256_div_ps(hz, n);
    }
    alignas(32) float xs[8], ys[8], zs[8], r[8], g[8], bl[8], sheen[8];
    _mm256_store_ps(xs, nx), _mm256_store_ps(ys, ny), _mm256_store_ps(zs, nz);
    if (lit) {
      auto dot = [&](const Vec& v) __attribute__((target("avx2"))) {
        return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, _mm256_set1_ps(v.x)), _mm256_mul_ps(ny, _mm256_set1_ps(v.y))),
                             _mm256_mul_ps(nz, _mm256_set1_ps(v.z)));
      };
      const __m256 diffuse = _mm256_max_ps(dot(light.key), zero), nh = _mm256_max_ps(dot(light.half), zero);
      const __m256 n2 = _mm256_mul_ps(nh, nh), n4 = _mm256_mul_ps(n2, n2), n8 = _mm256_mul_ps(n4, n4);
      const __m256 specular = _mm256_mul_ps(_mm256_set1_ps(255 * 0.1f * 0.92f), _mm256_mul_ps(_mm256_mul_ps(n8, n8), n8));
      _mm256_store_ps(sheen, _mm256_and_ps(specular, _mm256_cmp_ps(diffuse, zero, _CMP_GT_OQ)));
      float* channels[3] = {r, g, bl};
      for (int c = 0; c < 3; ++c)
        _mm256_store_ps(channels[c], _mm256_add_ps(_mm256_set1_ps(light.ambient[c]), _mm256_mul_ps(_mm256_set1_ps(light.keyColor[c]), diffuse)));
    }
    for (int k = 0; k < std::min(8, count - i); ++k) {
      Node& node = out[i + k];
      node.normal = {xs[k], ys[k], zs[k]};
      node.shade = lit ? Shade{r[k], g[k], bl[k], sheen[k]} : Shade{};
    }
  }
}

// The picture's (u, v) at `count` sphere points turned back by `q`, eight at once: the same sums in
// the same order as texelAt(unrotate(q, n)).
__attribute__((target("avx2"))) void texelsAt8(const Texels& t, const GlobeOrientation& q, const Node* nodes, int count, float* uv) {
  const __m256 zero = _mm256_setzero_ps(), two = _mm256_set1_ps(2);
  const __m256 qx = _mm256_set1_ps(-q.x), qy = _mm256_set1_ps(-q.y), qz = _mm256_set1_ps(-q.z), qw = _mm256_set1_ps(q.w);
  auto atan2 = [&](__m256 y, __m256 x) __attribute__((target("avx2"))) {
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 ax = _mm256_andnot_ps(sign, x), ay = _mm256_andnot_ps(sign, y);
    const __m256 mx = _mm256_max_ps(ax, ay), mn = _mm256_min_ps(ax, ay);
    const __m256 a = _mm256_and_ps(_mm256_div_ps(mn, mx), _mm256_cmp_ps(mx, zero, _CMP_GT_OQ));
    const __m256 s = _mm256_mul_ps(a, a);
    auto step = [&](__m256 r, float k) __attribute__((target("avx2"))) { return _mm256_add_ps(_mm256_mul_ps(r, s), _mm256_set1_ps(k)); };
    __m256 r = _mm256_mul_ps(step(step(step(step(_mm256_set1_ps(-0.0046496475f), 0.0241728003f), -0.0584510809f), 0.1003782693f), -0.1427627390f), s);
    r = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(r, _mm256_set1_ps(0.1999013615f)), s), _mm256_set1_ps(0.3332995169f));
    r = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(r, s), a), a);
    r = _mm256_blendv_ps(r, _mm256_sub_ps(_mm256_set1_ps(1.57079637f), r), _mm256_cmp_ps(ay, ax, _CMP_GT_OQ));
    r = _mm256_blendv_ps(r, _mm256_sub_ps(_mm256_set1_ps(3.14159274f), r), _mm256_cmp_ps(x, zero, _CMP_LT_OQ));
    return _mm256_blendv_ps(r, _mm256_xor_ps(r, sign), _mm256_cmp_ps(y, zero, _CMP_LT_OQ));
  };
  for (int i = 0; i < count; i += 8) {
    alignas(32) float xs[8] = {}, ys[8] = {}, zs[8] = {}, us[8], vs[8];
    for (int k = 0; k < std::min(8, count - i); ++k) xs[k] = nodes[i + k].normal.x, ys[k] = nodes[i + k].normal.y, zs[k] = nodes[i + k].normal.z;
    const __m256 vx = _mm256_load_ps(xs), vy = _mm256_load_ps(ys), vz = _mm256_load_ps(zs);
    const __m256 tx = _mm256_mul_ps(two, _mm256_sub_ps(_mm256_mul_ps(qy, vz), _mm256_mul_ps(qz, vy)));
    const __m256 ty = _mm256_mul_ps(two, _mm256_sub_ps(_mm256_mul_ps(qz, vx), _mm256_mul_ps(qx, vz)));
    const __m256 tz = _mm256_mul_ps(two, _mm256_sub_ps(_mm256_mul_ps(qx, vy), _mm256_mul_ps(qy, vx)));
    const __m256 px = _mm256_add_ps(_mm256_add_ps(vx, _mm256_mul_ps(qw, tx)), _mm256_sub_ps(_mm256_mul_ps(qy, tz), _mm256_mul_ps(qz, ty)));
    const __m256 py = _mm256_add_ps(_mm256_add_ps(vy, _mm256_mul_ps(qw, ty)), _mm256_sub_ps(_mm256_mul_ps(qz, tx), _mm256_mul_ps(qx, tz)));
    const __m256 pz = _mm256_add_ps(_mm256_add_ps(vz, _mm256_mul_ps(qw, tz)), _mm256_sub_ps(_mm256_mul_ps(qx, ty), _mm256_mul_ps(qy, tx)));
    const __m256 half = _mm256_set1_ps(0.5f);
    _mm256_store_ps(us, _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(atan2(px, pz), _mm256_set1_ps(3.14159274f)), _mm256_set1_ps(t.uScale)), half));
    const __m256 flat = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(px, px), _mm256_mul_ps(pz, pz)));
    _mm256_store_ps(vs, _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.57079637f), atan2(py, flat)), _mm256_set1_ps(t.vScale)), half));
    for (int k = 0; k < std::min(8, count - i); ++k) uv[2 * (i + k)] = us[k], uv[2 * (i + k) + 1] = vs[k];
  }
}

// The fixed-point rows of a blended block of `size` pixels from its corners (top left, top right,
// bottom left, bottom right), eight rows at once: the same sums in the same order as the block's
// rows one by one.
__attribute__((target("avx2"))) void spans8(const Corner* c, float width, int size, Span* out) {
  constexpr float kLight = 65536;
  const float f = 1.0f / size;
  const __m256 s = _mm256_mul_ps(_mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_ps(f)), step = _mm256_set1_ps(f);
  auto lerp = [&](float a, float b) __attribute__((target("avx2"))) { return _mm256_add_ps(_mm256_set1_ps(a), _mm256_mul_ps(_mm256_set1_ps(b - a), s)); };
  auto fixed = [&](__m256 v, float scale) __attribute__((target("avx2"))) { return _mm256_cvttps_epi32(_mm256_mul_ps(v, _mm256_set1_ps(scale))); };
  const __m256 ul = lerp(c[0].u, c[2].u), ur = lerp(c[1].u, c[3].u), vl = lerp(c[0].v, c[2].v), vr = lerp(c[1].v, c[3].v);
  const __m256 left[4] = {lerp(c[0].shade.r, c[2].shade.r), lerp(c[0].shade.g, c[2].shade.g), lerp(c[0].shade.b, c[2].shade.b),
                          lerp(c[0].shade.sheen, c[2].shade.sheen)};
  const __m256 right[4] = {lerp(c[1].shade.r, c[3].shade.r), lerp(c[1].shade.g, c[3].shade.g), lerp(c[1].shade.b, c[3].shade.b),
                           lerp(c[1].shade.sheen, c[3].shade.sheen)};
  alignas(32) int fields[12][8];
  auto keep = [&](int field, __m256i v) __attribute__((target("avx2"))) { _mm256_store_si256(reinterpret_cast<__m256i*>(fields[field]), v); };
  keep(0, fixed(_mm256_add_ps(ul, _mm256_set1_ps(2 * width)), kFixed));
  keep(1, fixed(_mm256_add_ps(vl, _mm256_set1_ps(1)), kFixed));
  keep(2, fixed(_mm256_mul_ps(_mm256_sub_ps(ur, ul), step), kFixed));
  keep(3, fixed(_mm256_mul_ps(_mm256_sub_ps(vr, vl), step), kFixed));
  for (int k = 0; k < 4; ++k) {
    keep(4 + k, fixed(left[k], kLight));
    keep(8 + k, fixed(_mm256_mul_ps(_mm256_sub_ps(right[k], left[k]), step), kLight));
  }
  for (int j = 0; j < std::min(size, 8); ++j) {
    out[j] = {fields[0][j], fields[1][j], fields[2][j],  fields[3][j],  fields[4][j],  fields[5][j],
              fields[6][j], fields[7][j], fields[8][j], fields[9][j], fields[10][j], fields[11][j]};
  }
}

// The same one by one, where the processor has no AVX2.
void texelsAt(const Texels& t, const GlobeOrientation& q, const Node* nodes, int count, float* uv) {
  if (kEightAtOnce) return texelsAt8(t, q, nodes, count, uv);
  for (int i = 0; i < count; ++i) texelAt(t, unrotate(q, nodes[i].normal), uv[2 * i], uv[2 * i + 1]);
}

inline QRgb shaded(float r, float g, float b, const Shade& s) {
  return qRgb(toByte(r * s.r + s.sheen), toByte(g * s.g + s.sheen), toByte(b * s.b + s.sheen));
}

inline Shade mix(const Shade& a, const Shade& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.sheen + (b.sheen - a.sheen) * t};
}

}  // namespace

struct GlobeRenderer::Geometry {
  QSize size;
  View view;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0, columns = 0;  // the disk's bounds in pixels; blocks per row
  float cx = 0, cy = 0, rim = 0, tanHalf = 0;
  std::vector<Band> bands;
  // Counts the disks made, so what a frame derives from one is made again only for a new one.
  quint64 generation = 0;

  // Finds the band's corners, its blocks' middles and its rim pixels.
  void fill(Band& band) const;
  void levelDistances(float texelsPerRadian, int count, std::vector<float>& out) const;

  // The sphere point seen at a point of the frame, in the camera's frame; points just past the rim
  // take its edge.
  Vec normalAt(float px, float py) const {
    const float dx = px - cx, dy = cy - py;
    if (view.projection == Projection::orthographic) {
      float x = dx / rim, y = dy / rim;
      const float len2 = x * x + y * y;
      if (len2 > 1) {
        const float len = std::sqrt(len2);
        x /= len, y /= len;
      }
      return {x, y, std::sqrt(std::max(0.0f, 1 - x * x - y * y))};
    }
    // The ray from the camera at (0, 0, D) through the point, hitting the unit sphere.
    const float D = float(kCameraDistance), halfH = size.height() / 2.0f;
    const float rx = dx / halfH * tanHalf, ry = dy / halfH * tanHalf;
    const float inv = 1 / std::sqrt(rx * rx + ry * ry + 1);
    const float ux = rx * inv, uy = ry * inv, uz = -inv;
    const float b = D * uz;
    const float disc = std::max(0.0f, b * b - (D * D - 1));
    const float t = -b - std::sqrt(disc);
    return normalized({ux * t, uy * t, D + uz * t});
  }
  float distance2(float px, float py) const { return (px - cx) * (px - cx) + (py - cy) * (py - cy); }
  // The sphere points and their light at (px + i·step, py) for i below count.
  void pointsAlong(const Lighting& lighting, float px, float step, float py, int count, Node* out) const {
    if (kEightAtOnce) {
      const Lens lens{view.projection == Projection::orthographic, cx, cy, rim, tanHalf, size.height() / 2.0f};
      return pointsAlong8(lens, lighting, view.lit, px, step, py, count, out);
    }
    for (int i = 0; i < count; ++i) {
      out[i].normal = normalAt(px + float(i) * step, py);
      out[i].shade = view.lit ? lighting.at(out[i].normal) : Shade{};
    }
  }
  // The arc of the sphere a pixel spans outwards at a distance from the disk's centre, taken no
  // further out than a pixel's step stays on the disk. It grows towards the rim, so a block's
  // widest is at its farthest corner.
  float spreadAt(float d) const {
    d = std::clamp(d, 0.0f, std::max(0.0f, rim - 1.5f));
    const Vec a = normalAt(cx + d, cy), b = normalAt(cx + d + 1, cy);
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
  }
};

GlobeRenderer::GlobeRenderer(std::shared_ptr<const QImage> texture)
    : texture_(std::move(texture)), geometry_(std::make_unique<Geometry>()) {}

GlobeRenderer::~GlobeRenderer() = default;

bool GlobeRenderer::prepareGeometry(QSize size, const View& view) {
  Geometry& g = *geometry_;
  if (g.size == size && g.view.projection == view.projection && g.view.fieldOfView == view.fieldOfView &&
      g.view.lit == view.lit && !g.bands.empty())
    return false;
  g.size = size;
  g.view = view;
  const int w = size.width(), h = size.height();
  const bool ortho = view.projection == Projection::orthographic;
  const double D = kCameraDistance;
  const double tanHalf = std::tan(std::clamp(view.fieldOfView, 0.5, 170.0) * kDegrees / 2);
  // The rim's radius on screen, in pixels.
  const double rim = ortho ? std::min(w, h) / 2.0 : std::tan(std::asin(1 / D)) / tanHalf * (h / 2.0);
  g.cx = w / 2.0f, g.cy = h / 2.0f, g.rim = float(rim), g.tanHalf = float(tanHalf);
  g.y0 = std::max(0, int(std::floor(g.cy - rim - 1))), g.y1 = std::min(h, int(std::ceil(g.cy + rim + 1)));
  g.x0 = std::max(0, int(std::floor(g.cx - rim - 1))), g.x1 = std::min(w, int(std::ceil(g.cx + rim + 1)));
  g.columns = std::max(0, (g.x1 - g.x0 + kBlock - 1) / kBlock);
  const int rows = std::max(0, (g.y1 - g.y0 + kBlock - 1) / kBlock);
  // A band per row of blocks: the workers take them one by one, so one the machine holds back
  // holds back little of the frame.
  g.bands.resize(size_t(rows));
  for (int i = 0; i < rows; ++i) g.bands[size_t(i)].row0 = i, g.bands[size_t(i)].row1 = i + 1;
  ++g.generation;
  return true;
}

void GlobeRenderer::Geometry::fill(Band& band) const {
  const Lighting lighting;
  const int w = size.width();
  const float blendRadius = rim - 0.5f;  // every pixel within is wholly on the disk
  const float blendRadius2 = blendRadius * blendRadius, edge = rim + 0.5f;
  const int nodeColumns = columns + 1;
  band.nodes.resize(size_t(band.row1 - band.row0 + 1) * size_t(nodeColumns));
  band.uv.resize(band.nodes.size() * 2);
  band.blended.resize(size_t(band.row1 - band.row0) * size_t(columns));
  band.farthest.resize(band.blended.size());
  band.middles.resize(band.blended.size());
  band.middleUv.resize(band.middles.size() * 2);
  band.samples.clear();
  for (int r = band.row0; r <= band.row1; ++r) {
    Node* row = &band.nodes[size_t(r - band.row0) * size_t(nodeColumns)];
    const float py = y0 + r * kBlock + 0.5f;
    pointsAlong(lighting, x0 + 0.5f, kBlock, py, nodeColumns, row);
    for (int c = 0; c < nodeColumns; ++c) row[c].inside = blendRadius >= 0 && distance2(x0 + c * kBlock + 0.5f, py) <= blendRadius2;
  }
  for (int r = band.row0; r < band.row1; ++r)
    pointsAlong(lighting, x0 + kBlock / 2 + 0.5f, kBlock, y0 + r * kBlock + kBlock / 2 + 0.5f, columns,
                &band.middles[size_t(r - band.row0) * size_t(columns)]);
  for (int r = band.row0; r < band.row1; ++r) {
    for (int c = 0; c < columns; ++c) {
      const Node* top = &band.nodes[size_t(r - band.row0) * size_t(nodeColumns) + size_t(c)];
      const Node* bottom = top + nodeColumns;
      const size_t index = size_t(r - band.row0) * size_t(columns) + size_t(c);
      uchar& blended = band.blended[index];
      const int px0 = x0 + c * kBlock, py0 = y0 + r * kBlock;
      // The corner farthest from the centre: the one on the far side in each direction.
      const float fx = std::max(std::fabs(px0 + 0.5f - cx), std::fabs(px0 + kBlock + 0.5f - cx));
      const float fy = std::max(std::fabs(py0 + 0.5f - cy), std::fabs(py0 + kBlock + 0.5f - cy));
      const float farthest = band.farthest[index] = std::sqrt(fx * fx + fy * fy);
      blended = top[0].inside && top[1].inside && bottom[0].inside && bottom[1].inside;
      if (blended) continue;
      const int across = std::min(x1 - px0, kBlock);
      for (int py = py0; py < std::min(y1, py0 + kBlock); ++py) {
        float d2[kBlock];
        bool any = false;
        for (int i = 0; i < across; ++i) {
          d2[i] = distance2(px0 + i + 0.5f, py + 0.5f);
          any = any || d2[i] < edge * edge;
        }
        if (!any) continue;
        Node points[kBlock];
        pointsAlong(lighting, px0 + 0.5f, 1, py + 0.5f, across, points);
        for (int i = 0; i < across; ++i) {
          if (!(d2[i] < edge * edge)) continue;
          const float alpha = std::clamp(rim - std::sqrt(d2[i]) + 0.5f, 0.0f, 1.0f);
          if (alpha <= 0) continue;
          band.samples.push_back({py * w + px0 + i, alpha, farthest, points[i].normal, points[i].shade});
        }
      }
    }
  }
}

// The distances from the disk's centre at which a pixel starts to span 2, 4, 8… texels of a
// picture with `texelsPerRadian`, up to `count` of them: a block whose farthest corner lies at
// or past the k-th reads level k. The arc a pixel spans grows outwards, so each is found by halving.
void GlobeRenderer::Geometry::levelDistances(float texelsPerRadian, int count, std::vector<float>& out) const {
  out.assign(size_t(std::max(0, count)), std::numeric_limits<float>::infinity());
  const float outermost = std::max(0.0f, rim - 1.5f);
  const float most = spreadAt(outermost) * texelsPerRadian;
  for (int k = 0; k < count; ++k) {
    const float texels = std::ldexp(1.0f, k + 1);
    if (most < texels) break;
    float low = 0, high = outermost;
    if (spreadAt(low) * texelsPerRadian >= texels) {
      out[size_t(k)] = 0;
      continue;
    }
    // spread(low) below, spread(high) at or above: narrow down to neighbouring floats.
    for (int i = 0; i < 40 && std::nextafter(low, high) < high; ++i) {
      const float middle = low + (high - low) / 2;
      (spreadAt(middle) * texelsPerRadian >= texels ? high : low) = middle;
    }
    out[size_t(k)] = high;
  }
}

QImage GlobeRenderer::render(QSize size, GlobeOrientation orientation, const View& view) {
  size = size.expandedTo(QSize(1, 1));
  const bool drawn = !geometry_->bands.empty() && geometry_->size == size && geometry_->view.projection == view.projection;
  const float rimBefore = geometry_->rim;
  const bool stale = prepareGeometry(size, view);
  Geometry& geometry = *geometry_;
  // A frame still held elsewhere is left alone; ours is drawn over, and cleared only when the disk
  // may leave some of it bare: every pixel the disk covered is drawn again while it stays or grows.
  const bool reuse = frame_.size() == size && frame_.isDetached() && drawn && geometry.rim >= rimBefore;
  if (!reuse) {
    if (frame_.size() != size || !frame_.isDetached()) frame_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    frame_.fill(Qt::transparent);
  }
  auto* pixels = reinterpret_cast<QRgb*>(frame_.bits());
  const int w = size.width();
  // Texels per pixel at the middle of the globe, where they are fewest.
  double arc = 2.0 / std::max(1, std::min(size.width(), size.height()));
  if (view.projection == Projection::perspective)
    arc = 2 * std::tan(std::clamp(view.fieldOfView, 0.5, 170.0) * kDegrees / 2) / size.height() * (kCameraDistance - 1);
  if (hasTexture() && !levels_) levels_ = levelsOf(texture_);
  std::vector<Texels> levels;
  levels.reserve(levels_ ? levels_->size() : 0);
  if (hasTexture() && levels_) {
    const QImage& full = levels_->front();
    const bool nearest = arc * full.height() / std::numbers::pi > 1.5;
    // A smaller level is read where its texels are about a pixel, so it is always blended.
    for (const QImage& level : *levels_) levels.emplace_back(level, nearest && levels.empty(), full);
    const float texelsPerRadian = float(full.height() / std::numbers::pi);
    if (levelDistancesFor_ != geometry.generation || levelDistancesTexels_ != texelsPerRadian ||
        levelDistances_.size() != levels.size() - 1) {
      geometry.levelDistances(texelsPerRadian, int(levels.size()) - 1, levelDistances_);
      levelDistancesFor_ = geometry.generation, levelDistancesTexels_ = texelsPerRadian;
    }
  }
  // The level whose texels are about a pixel for a block whose farthest corner lies `farthest` from
  // the centre: the full picture until a pixel there spans two of its texels.
  auto levelFor = [&](float farthest) -> const Texels* {
    if (levels.empty()) return nullptr;
    size_t level = 0;
    while (level < levelDistances_.size() && farthest >= levelDistances_[level]) ++level;
    return &levels[level];
  };
  const QColor fallback = fallbackColor();
  const float fr = fallback.red(), fg = fallback.green(), fb = fallback.blue();

  // One pixel looked up on its own.
  auto exact = [&](const Texels* t, Vec n, float& r, float& g, float& b) {
    r = fr, g = fg, b = fb;
    if (!t) return;
    float u, v;
    texelAt(*t, unrotate(orientation, n), u, v);
    const QRgb c = texelBlend(*t, int((u + 2 * float(t->w)) * kFixed), int((v + 1) * kFixed));
    r = qRed(c), g = qGreen(c), b = qBlue(c);
  };
  auto wrapped = [](float d, float width) {
    while (d > width / 2) d -= width;
    while (d < -width / 2) d += width;
    return d;
  };
  const Lighting lighting;
  // A point of the frame as a block corner: its texel and light, found on their own.
  auto cornerOf = [&](const Texels& t, Vec n, const Shade& shade) {
    Corner corner{0, 0, shade};
    texelAt(t, unrotate(orientation, n), corner.u, corner.v);
    return corner;
  };
  auto cornerAt = [&](const Texels& t, float px, float py) {
    const Vec n = geometry.normalAt(px, py);
    return cornerOf(t, n, view.lit ? lighting.at(n) : Shade{});
  };
  // Draws the block of `size` pixels at (px0, py0) from its corners (top left, top right, bottom
  // left, bottom right) in the texels of level `t`, split while its middle (found here unless
  // kept) strays from the blend.
  auto block = [&](auto& self, const Texels* t, int px0, int py0, int size, Corner* c, const Corner* kept) -> void {
    const int columnsHere = std::min(size, geometry.x1 - px0), rowsHere = std::min(size, geometry.y1 - py0);
    const float f = 1.0f / size;
    if (!t) {
      for (int j = 0; j < rowsHere; ++j) {
        const Shade left = mix(c[0].shade, c[2].shade, j * f), right = mix(c[1].shade, c[3].shade, j * f);
        QRgb* out = pixels + (py0 + j) * w + px0;
        for (int i = 0; i < columnsHere; ++i) out[i] = shaded(fr, fg, fb, mix(left, right, i * f));
      }
      return;
    }
    const float width = float(t->w);
    // Across the picture's east-west seam the corners are taken on one side.
    if (c[0].u < 0) c[0].u += width;
    if (c[0].u >= width) c[0].u -= width;
    for (int k = 1; k < 4; ++k) c[k].u = c[0].u + wrapped(c[k].u - c[0].u, width);
    const float half = size / 2.0f;
    Corner middle = kept ? *kept : cornerAt(*t, px0 + half + 0.5f, py0 + half + 0.5f);
    middle.u = c[0].u + wrapped(middle.u - c[0].u, width);
    const float lowU = std::min({c[0].u, c[1].u, c[2].u, c[3].u}), highU = std::max({c[0].u, c[1].u, c[2].u, c[3].u});
    const Shade mean = mix(mix(c[0].shade, c[3].shade, 0.5f), mix(c[1].shade, c[2].shade, 0.5f), 0.5f);
    // A light off by more than a level on the brightest texel is seen.
    const float light = std::max({std::fabs(middle.shade.r - mean.r), std::fabs(middle.shade.g - mean.g),
                                  std::fabs(middle.shade.b - mean.b)}) * 255 + std::fabs(middle.shade.sheen - mean.sheen);
    // Round a pole the longitude turns on the spot: blocks within two of their own heights of one
    // are split down to pixels.
    const float lowV = std::min({c[0].v, c[1].v, c[2].v, c[3].v}), highV = std::max({c[0].v, c[1].v, c[2].v, c[3].v});
    const float reach = 2 * std::max(1.0f, highV - lowV);
    const bool nearPole = lowV + 0.5f < reach || float(t->h) - 0.5f - highV < reach;
    if (!nearPole && std::fabs(middle.u - (c[0].u + c[1].u + c[2].u + c[3].u) / 4) <= kBlendTolerance &&
        std::fabs(middle.v - (c[0].v + c[1].v + c[2].v + c[3].v) / 4) <= kBlendTolerance && highU - lowU < width / 4 &&
        light <= 1) {
      if (kEightAtOnce && !t->nearest && size <= 8) {
        Span spans[8];
        spans8(c, width, size, spans);
        for (int j = 0; j < rowsHere; ++j) shadeRow8(*t, spans[j], pixels + (py0 + j) * w + px0, columnsHere);
        return;
      }
      for (int j = 0; j < rowsHere; ++j) {
        const float s = j * f;
        const Shade left = mix(c[0].shade, c[2].shade, s), right = mix(c[1].shade, c[3].shade, s);
        const float ul = c[0].u + (c[2].u - c[0].u) * s, ur = c[1].u + (c[3].u - c[1].u) * s;
        const float vl = c[0].v + (c[2].v - c[0].v) * s, vr = c[1].v + (c[3].v - c[1].v) * s;
        // In fixed point along the row: the texel with 12 bits of fraction, the light with 16.
        const int pu = int((ul + 2 * width) * kFixed), pv = int((vl + 1) * kFixed);
        const int stepU = int((ur - ul) * f * kFixed), stepV = int((vr - vl) * f * kFixed);
        constexpr float kLight = 65536;
        const int lr = int(left.r * kLight), lg = int(left.g * kLight), lb = int(left.b * kLight), ls = int(left.sheen * kLight);
        const int stepR = int((right.r - left.r) * f * kLight), stepG = int((right.g - left.g) * f * kLight);
        const int stepB = int((right.b - left.b) * f * kLight), stepS = int((right.sheen - left.sheen) * f * kLight);
        QRgb* out = pixels + (py0 + j) * w + px0;
        const Span span{pu, pv, stepU, stepV, lr, lg, lb, ls, stepR, stepG, stepB, stepS};
        if (kEightAtOnce && !t->nearest) {
          shadeRow8(*t, span, out, columnsHere);
        } else {
          shadeRow(*t, span, out, columnsHere);
        }
      }
      return;
    }
    if (size <= 2) {
      for (int j = 0; j < rowsHere; ++j) {
        QRgb* out = pixels + (py0 + j) * w + px0;
        for (int i = 0; i < columnsHere; ++i) {
          const Vec n = geometry.normalAt(px0 + i + 0.5f, py0 + j + 0.5f);
          float r, g, b;
          exact(t, n, r, g, b);
          out[i] = shaded(r, g, b, view.lit ? lighting.at(n) : Shade{});
        }
      }
      return;
    }
    // Split in four: the middles of the edges and of the block join the corners.
    const int h2 = size / 2;
    const Corner top = cornerAt(*t, px0 + h2 + 0.5f, py0 + 0.5f), left = cornerAt(*t, px0 + 0.5f, py0 + h2 + 0.5f);
    const Corner right = cornerAt(*t, px0 + size + 0.5f, py0 + h2 + 0.5f), bottom = cornerAt(*t, px0 + h2 + 0.5f, py0 + size + 0.5f);
    Corner quarters[4][4] = {{c[0], top, left, middle}, {top, c[1], middle, right}, {left, middle, c[2], bottom}, {middle, right, bottom, c[3]}};
    for (int k = 0; k < 4; ++k) {
      const int qx = px0 + (k & 1) * h2, qy = py0 + (k >> 1) * h2;
      if (qx < geometry.x1 && qy < geometry.y1) self(self, t, qx, qy, h2, quarters[k], nullptr);
    }
  };
  auto draw = [&](Band& band) {
    const int columns = geometry.columns, nodeColumns = columns + 1;
    if (!levels.empty()) {
      texelsAt(levels.front(), orientation, band.nodes.data(), int(band.nodes.size()), band.uv.data());
      texelsAt(levels.front(), orientation, band.middles.data(), int(band.middles.size()), band.middleUv.data());
    }
    for (int r = band.row0; r < band.row1; ++r) {
      for (int c = 0; c < columns; ++c) {
        const size_t index = size_t(r - band.row0) * size_t(columns) + size_t(c);
        if (!band.blended[index]) continue;
        const Texels* t = levelFor(band.farthest[index]);
        const float ku = t ? t->ku : 1, kv = t ? t->kv : 1;
        const size_t corner = size_t(r - band.row0) * size_t(nodeColumns) + size_t(c);
        Corner corners[4];
        for (int k = 0; k < 4; ++k) {
          const size_t i = corner + size_t(k & 1) + size_t(k >> 1) * size_t(nodeColumns);
          corners[k] = {(band.uv[2 * i] + 0.5f) * ku - 0.5f, (band.uv[2 * i + 1] + 0.5f) * kv - 0.5f, band.nodes[i].shade};
        }
        // The middle as the full picture gives it, found with the corners, or on its own in a level's texels.
        Corner middle{};
        if (t) {
          const Node& point = band.middles[index];
          middle = t == &levels.front() ? Corner{band.middleUv[2 * index], band.middleUv[2 * index + 1], point.shade}
                                        : cornerOf(*t, point.normal, point.shade);
        }
        block(block, t, geometry.x0 + c * kBlock, geometry.y0 + r * kBlock, kBlock, corners, t ? &middle : nullptr);
      }
    }
    for (const Sample& s : band.samples) {
      float r, g, b;
      exact(levelFor(s.farthest), s.normal, r, g, b);
      r = r * s.shade.r + s.shade.sheen, g = g * s.shade.g + s.shade.sheen, b = b * s.shade.b + s.shade.sheen;
      if (s.alpha >= 1) {
        pixels[s.offset] = qRgb(toByte(r), toByte(g), toByte(b));
      } else {
        const uchar a = toByte(s.alpha * 255);
        const float k = a * (1.0f / 255);
        pixels[s.offset] = qRgba(toByte(r * k), toByte(g * k), toByte(b * k), a);
      }
    }
  };
  // Each band is filled, when the disk is new, by the thread that draws it: one pass over the
  // frame, so a frame waits once for its slowest helper.
  auto drawBand = [&](int i) {
    Band& band = geometry.bands[size_t(i)];
    if (stale) geometry.fill(band);
    draw(band);
  };
  forEach(int(geometry.bands.size()), drawBand);
  return frame_;
}

}  // namespace mapcanvas
