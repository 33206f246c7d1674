#pragma once

#include <QString>

// The book is laid out in millimetres from the top-left corner of the media box, y downward;
// type sizes, tracking and stroke widths are points.

// The stored nine-decimal factor, not 72 / 25.4: every conversion of the book uses this value
// so that measuring, line pitch and the PDF agree.
inline constexpr double kMMToPt = 2.834645669;
inline constexpr double kMMToPx = 3.779527559;  // CSS pixels, 96 per inch

inline double mmToPt(double mm) { return mm * kMMToPt; }
inline double mmToPx(double mm) { return mm * kMMToPx; }

struct MMPoint {
  double x = 0;
  double y = 0;

  bool operator==(const MMPoint&) const = default;

  template <class F>
  void fields(F& f) {
    f.required("x", x);
    f.required("y", y);
  }
};

struct MMSize {
  double width = 0;
  double height = 0;
  bool operator==(const MMSize&) const = default;
};

struct MMRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool operator==(const MMRect&) const = default;

  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  double aspect() const;
  // Edges count as inside.
  bool contains(MMPoint p) const;
  // True when the two overlap by more than `tolerance` on both axes.
  bool intersects(const MMRect& other, double tolerance = 0.5) const;
  MMRect united(const MMRect& other) const;

  template <class F>
  void fields(F& f) {
    f.required("x", x);
    f.required("y", y);
    f.required("width", width);
    f.required("height", height);
  }
};

struct Rgba {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;
};

namespace PortfolioColor {
// "#F5F1E8", "abc", " #123456 ": never fails; what cannot be read is black, alpha always 1.
Rgba rgba(const QString& hex);
}  // namespace PortfolioColor
