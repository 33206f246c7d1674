#include "portfoliobook/BookUnits.h"

#include <algorithm>

using namespace Qt::StringLiterals;

double MMRect::aspect() const { return width / (height <= 0.000001 ? 0.000001 : height); }

bool MMRect::contains(MMPoint p) const { return x <= p.x && p.x <= maxX() && y <= p.y && p.y <= maxY(); }

bool MMRect::intersects(const MMRect& o, double t) const {
  return o.maxX() - t > x && o.x + t < maxX() && o.maxY() - t > y && o.y + t < maxY();
}

MMRect MMRect::united(const MMRect& o) const {
  const double nx = std::min(x, o.x);
  const double ny = std::min(y, o.y);
  return {nx, ny, std::max(maxX(), o.maxX()) - nx, std::max(maxY(), o.maxY()) - ny};
}

namespace PortfolioColor {

Rgba rgba(const QString& hex) {
  qsizetype from = 0;
  qsizetype to = hex.size();
  while (from < to && !hex.at(from).isLetterOrNumber()) ++from;
  while (to > from && !hex.at(to - 1).isLetterOrNumber()) --to;
  QString s = hex.mid(from, to - from);
  if (s.size() == 3) {
    const QChar a = s[0], b = s[1], c = s[2];
    s = QString(a) + a + b + b + c + c;
  }
  qsizetype i = 0;
  if (s.size() >= 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) i = 2;
  quint64 value = 0;
  for (; i < s.size(); ++i) {
    const int digit = QChar(s[i]).isDigit() && s[i].unicode() < 128 ? s[i].unicode() - '0'
                      : (s[i] >= u'a' && s[i] <= u'f')             ? s[i].unicode() - 'a' + 10
                      : (s[i] >= u'A' && s[i] <= u'F')             ? s[i].unicode() - 'A' + 10
                                                                  : -1;
    if (digit < 0) break;
    value = (value << 4) | static_cast<quint64>(digit);
  }
  return {static_cast<double>((value >> 16) & 0xFF) / 255.0, static_cast<double>((value >> 8) & 0xFF) / 255.0,
          static_cast<double>(value & 0xFF) / 255.0, 1.0};
}

}  // namespace PortfolioColor
