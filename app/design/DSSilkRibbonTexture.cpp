#include "DSSilkRibbonTexture.h"

#include <algorithm>
#include <cmath>

namespace {

double fract(double t) { return t - std::floor(t); }
double smooth(double t) { return t * t * (3 - 2 * t); }

double latticeHash(double a, double b) { return fract(std::sin(a * 127.1 + b * 311.7) * 43758.5453123); }

}  // namespace

double DSSilkRibbonTexture::valueNoise(double x, double y) {
  const double i = std::floor(x);
  const double j = std::floor(y);
  const double ux = smooth(x - i);
  const double uy = smooth(y - j);
  const double bottom = latticeHash(i, j) + ux * (latticeHash(i + 1, j) - latticeHash(i, j));
  const double top = latticeHash(i, j + 1) + ux * (latticeHash(i + 1, j + 1) - latticeHash(i, j + 1));
  return bottom + uy * (top - bottom);
}

double DSSilkRibbonTexture::fbm(double x, double y) {
  double total = 0.5 * valueNoise(x, y);
  for (const double amplitude : {0.25, 0.125, 0.0625}) {
    const double nx = (0.8 * x - 0.6 * y) * 2.02;
    const double ny = (0.6 * x + 0.8 * y) * 2.02;
    x = nx;
    y = ny;
    total += amplitude * valueNoise(x, y);
  }
  return total;
}

QImage DSSilkRibbonTexture::generate(double s, double k, double p) {
  QImage image(kSide, kSide, QImage::Format_RGBA8888_Premultiplied);
  for (int i = 0; i < kSide; ++i) {
    uchar* row = image.scanLine(i);
    const double ny = double(i) / (kSide - 1) * 2 - 1;
    for (int j = 0; j < kSide; ++j) {
      const double nx = double(j) / (kSide - 1) * 2 - 1;
      const double u = ny * k + nx * 1.45;
      const double v = ny * 1.45 + nx * k * (-0.45);
      const double q1 = fbm(u + s, v - 0.6 * s);
      const double q2 = fbm(u - 0.5 * s, v + 0.9 * s);
      const double w = fbm(q1 * 2.05 + u * 1.35, q2 * 2.05 + v * 1.35);
      const double band = std::clamp((std::sin(w * 6.28318 + s) * 0.5 + 0.5 - 0.36) / 0.56, 0.0, 1.0);
      const double ribbon = std::pow(smooth(band), p);
      const double r = std::sqrt(nx * nx + ny * ny);
      const double fade = smooth(std::clamp((1.02 - r) / 0.52, 0.0, 1.0));
      const double alpha = fade * ribbon;
      const int a = alpha >= 1 ? 255 : int(std::max(alpha, 0.0) * 255);
      uchar* px = row + j * 4;
      px[0] = uchar(a);
      px[1] = uchar(int(a * 0.86));
      px[2] = uchar(int(a * 0.68));
      px[3] = uchar(a);
    }
  }
  return image;
}

const QImage& DSSilkRibbonTexture::ribbonA() {
  static const QImage image = generate(1.7, 0.72, 2.15);
  return image;
}

const QImage& DSSilkRibbonTexture::ribbonB() {
  static const QImage image = generate(4.3, -0.58, 1.95);
  return image;
}
