#include "portfoliobook/PortfolioBookSpec.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
double ratio(int w, int h) { return static_cast<double>(w) / (h <= 0 ? 0.000001 : static_cast<double>(h)); }
}  // namespace

double PortfolioWork::aspect() const { return ratio(pixelWidth, pixelHeight); }

QString PortfolioWork::orientation() const {
  const double r = ratio(pixelWidth, pixelHeight);
  if (r > 1.15) return QStringLiteral("landscape");
  if (r < 0.87) return QStringLiteral("portrait");
  return QStringLiteral("square");
}

PortfolioBookSpec PortfolioBookSpec::make(QString title, QString subtitle, QString author, QString place,
                                          QString dateText, PortfolioTrim trim, LayoutDirection direction,
                                          BackgroundMode mode, double intensity, std::vector<PortfolioWork> works,
                                          int pageCountTarget) {
  PortfolioBookSpec spec;
  spec.title = std::move(title);
  spec.subtitle = std::move(subtitle);
  spec.author = std::move(author);
  spec.place = std::move(place);
  spec.dateText = std::move(dateText);
  spec.trim = trim;
  spec.direction = direction;
  spec.backgroundMode = mode;
  spec.backgroundIntensity = std::isnan(intensity) ? 0.0 : std::clamp(intensity, 0.0, 1.0);
  spec.works = std::move(works);
  spec.pageCountTarget = pageCountTarget;
  return spec;
}
