#include "BookFixtures.h"

#include <QColor>
#include <QFile>
#include <QImage>

#include <algorithm>

namespace BookFixtures {

PortfolioWork work(int order, int width, int height) {
  PortfolioWork w;
  w.id = QStringLiteral("/photos/IMG_%1.jpg").arg(order, 4, 10, QLatin1Char('0'));
  w.path = w.id;
  w.order = order;
  w.title = QStringLiteral("IMG_%1").arg(order);
  w.captureISO = QStringLiteral("2024-08-03T07:41:09");
  w.camera = QStringLiteral("X-T5");
  w.lens = QStringLiteral("XF23mmF1.4 R LM WR");
  w.focalMM = 23;
  w.aperture = 2.8;
  w.iso = 400;
  w.pixelWidth = width;
  w.pixelHeight = height;
  w.place = QStringLiteral("杭州");
  return w;
}

std::vector<PortfolioWork> works(int count) {
  static const int sizes[][2] = {{6000, 4000}, {4000, 6000}, {3000, 3000}, {8000, 2000}};
  std::vector<PortfolioWork> out;
  for (int i = 0; i < count; ++i) out.push_back(work(i, sizes[i % 4][0], sizes[i % 4][1]));
  if (!out.empty()) out.front().isCover = true;
  return out;
}

PortfolioBookSpec book(int count, LayoutDirection direction, PortfolioTrim trim) {
  return PortfolioBookSpec::make(QStringLiteral("山水之间"), QStringLiteral("A quiet summer"), QStringLiteral("林岚"),
                                 QStringLiteral("Hangzhou"), QStringLiteral("2024 夏"), trim, direction,
                                 BackgroundMode::colorField, 0.5, works(count), std::clamp(count + 8, 12, 64));
}

PortfolioBookSpec bookWithPhotos(const QString& dir, int count, LayoutDirection direction) {
  PortfolioBookSpec spec = book(count, direction);
  for (PortfolioWork& w : spec.works) {
    w.path = dir + QStringLiteral("/IMG_%1.jpg").arg(w.order);
    w.id = w.path;
    QImage image(w.pixelWidth / 10, w.pixelHeight / 10, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(w.order * 40 % 360, 120, 200));
    image.save(w.path, "JPEG", 85);
    w.pixelWidth = image.width();
    w.pixelHeight = image.height();
  }
  return spec;
}

std::vector<int> indices(const std::vector<PortfolioPage>& pages) {
  std::vector<int> out;
  for (const PortfolioPage& p : pages) out.push_back(p.index);
  return out;
}

std::vector<PageKind> kinds(const std::vector<PortfolioPage>& pages) {
  std::vector<PageKind> out;
  for (const PortfolioPage& p : pages) out.push_back(p.kind);
  return out;
}

QStringList allDefects(const std::vector<PortfolioPage>& pages) {
  QStringList out;
  for (const PortfolioPage& p : pages) out << p.defects;
  return out;
}

const PageElement* firstOf(const PortfolioPage& page, PageElement::Kind kind) {
  for (const PageElement& e : page.elements) {
    if (e.kind == kind) return &e;
  }
  return nullptr;
}

QString readText(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return QString::fromUtf8(f.readAll());
}

}  // namespace BookFixtures
