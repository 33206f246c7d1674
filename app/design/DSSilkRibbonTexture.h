#pragma once

#include <QImage>

// The two warm silk ribbon textures of the photo backdrop, made procedurally (value noise,
// fractal sums, domain warping) once per process and shared by every backdrop.
class DSSilkRibbonTexture {
 public:
  static constexpr int kSide = 320;

  static const QImage& ribbonA();
  static const QImage& ribbonB();

  // Value noise on the integer lattice with a sine hash, in [0, 1).
  static double valueNoise(double x, double y);
  // Four octaves of value noise, in [0, 0.9375).
  static double fbm(double x, double y);
  // A 320 × 320 premultiplied RGBA image of diagonal ribbons faded out towards the corners.
  static QImage generate(double seed, double diagonalSlope, double contrast);
};
