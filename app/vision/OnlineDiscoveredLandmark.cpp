#include "OnlineDiscoveredLandmark.h"

#include <cmath>

QString OnlineDiscoveredLandmark::id() const {
  const auto thousandths = [](double degrees) { return QString::number(qint64(std::trunc(degrees * 1000))); };
  return name + QLatin1Char('-') + thousandths(latitude) + QLatin1Char('-') + thousandths(longitude);
}
