#pragma once

#include "LocalSearchProvider.h"

#include <QUrl>

// Local search through a geocoder with a free-text search bounded to a view box
// ("<base>/search?q=…&format=jsonv2&viewbox=W,N,E,S&bounded=1&limit=4&addressdetails=1"),
// reading each result's "name" (else the first part of "display_name"), "lat", "lon" and
// its address's city, town or village. A query of several words is asked word by word and the
// answers are joined in order, since such geocoders match all words of a query at once.
class HttpLocalSearchProvider final : public LocalSearchProvider {
 public:
  explicit HttpLocalSearchProvider(QUrl base);

  QCoro::Task<std::optional<std::vector<LocalSearchItem>>> search(QString query, MapCoordinate center,
                                                                  double spanMeters) const override;

  static QUrl searchUrl(const QUrl& base, const QString& word, MapCoordinate center, double spanMeters);

 private:
  QUrl base_;
};
