#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSurface.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

QImage drawn(const std::function<void(QPainter&)>& paint) {
  QImage image(220, 140, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(90, 120, 150));
  QPainter p(&image);
  paint(p);
  return image;
}

int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      largest = std::max({largest, std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                          std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
    }
  }
  return largest;
}

}  // namespace

// A surface is drawn once and copied afterwards: the copy must look like drawing it directly,
// wherever it lands and after the appearance changes (the first mode fills the copies).
TEST(DSSurfacePaint, ACopyLooksLikeTheSurfaceDrawnDirectly) {
  const std::vector<std::pair<const char*, DSSurface>> surfaces = {
      {"card", DSSurface::card(12)},
      {"elevated card", DSSurface::card(14, true)},
      {"hero card", DSSurface::heroCard()},
      {"tinted pill", DSSurface::pill(true)},
      {"tinted glass circle", DSSurface::glassCircle(DynamicColor::fixed(QColor(0, 0, 0, 82)))},
      {"glass rect", DSSurface::glassRect(16, DS::Color::accent.withOpacity(0.5))},
  };
  const QRectF places[] = {QRectF(20, 16, 150, 90), QRectF(20.5, 16.25, 150, 90), QRectF(33, 40, 60.5, 28)};
  QImage lightCard;
  for (const char* mode : {"light", "dark"}) {
    Appearance::shared().setMode(QString::fromLatin1(mode));
    for (const auto& [name, surface] : surfaces) {
      for (const QRectF& place : places) {
        for (int pass = 0; pass < 2; ++pass) {  // the second pass draws from the copy
          const QImage direct = drawn([&](QPainter& p) {
            surface.paintBackground(p, place);
            surface.paintOverlay(p, place);
          });
          const QImage copied = drawn([&](QPainter& p) { surface.paint(p, place); });
          // Translucent layers flattened into one image round a few levels apart, no more.
          EXPECT_LE(largestDifference(direct, copied), 8) << mode << " " << name << " at " << place.x() << "," << place.y();
        }
      }
    }
    const QImage card = drawn([](QPainter& p) { DSSurface::card(12).paint(p, QRectF(20, 16, 150, 90)); });
    if (lightCard.isNull()) {
      lightCard = card;
    } else {
      EXPECT_GT(largestDifference(lightCard, card), 20) << "the dark card is a copy of the light one";
    }
  }
  // Moved by the painter rather than by the rectangle: the same picture.
  const QImage moved = drawn([](QPainter& p) {
    p.translate(10, 6);
    DSSurface::card(12).paint(p, QRectF(10, 10, 150, 90));
  });
  const QImage placed = drawn([](QPainter& p) { DSSurface::card(12).paint(p, QRectF(20, 16, 150, 90)); });
  EXPECT_EQ(largestDifference(moved, placed), 0);
  Appearance::shared().setMode(QStringLiteral("system"));
}
