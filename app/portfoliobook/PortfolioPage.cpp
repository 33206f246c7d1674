#include "portfoliobook/PortfolioPage.h"

#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

PageElement PageElement::image(MMRect rect, QString sourcePath, std::optional<MMRect> crop, double cornerRadiusMM) {
  PageElement e;
  e.kind = Kind::image;
  e.rect = rect;
  e.sourcePath = std::move(sourcePath);
  e.crop = crop;
  e.cornerRadiusMM = cornerRadiusMM;
  return e;
}

PageElement PageElement::text(MMRect rect, std::vector<TextLine> lines) {
  PageElement e;
  e.kind = Kind::text;
  e.rect = rect;
  e.lines = std::move(lines);
  return e;
}

PageElement PageElement::rule(MMPoint from, MMPoint to, double widthPT, QString colorHex) {
  PageElement e;
  e.kind = Kind::rule;
  e.from = from;
  e.to = to;
  e.widthPT = widthPT;
  e.colorHex = std::move(colorHex);
  return e;
}

PageElement PageElement::pageNumber(MMRect rect, int number, QString style) {
  PageElement e;
  e.kind = Kind::pageNumber;
  e.rect = rect;
  e.number = number;
  e.style = std::move(style);
  return e;
}

MMRect PageElement::bounds() const {
  if (kind != Kind::rule) return rect;
  return {std::min(from.x, to.x), std::min(from.y, to.y), std::abs(to.x - from.x), std::abs(to.y - from.y)};
}

namespace {

QString quoted(const QString& s) { return u'"' + s + u'"'; }

QString describePoint(const MMPoint& p) {
  return QStringLiteral("MMPoint(x: %1, y: %2)").arg(BookFile::shortestDecimal(p.x), BookFile::shortestDecimal(p.y));
}

}  // namespace

QString PageElement::describe() const {
  const auto d = BookFile::shortestDecimal;
  switch (kind) {
    case Kind::image:
      return QStringLiteral("image(rect: %1, sourcePath: %2, crop: %3, cornerRadiusMM: %4)")
          .arg(BookFile::describe(rect), quoted(sourcePath),
               crop ? QStringLiteral("Optional(%1)").arg(BookFile::describe(*crop)) : QStringLiteral("nil"),
               d(cornerRadiusMM));
    case Kind::text: {
      QStringList parts;
      for (const TextLine& line : lines) parts << QStringLiteral("TextLine(string: %1)").arg(quoted(line.string));
      return QStringLiteral("text(rect: %1, lines: [%2])").arg(BookFile::describe(rect), parts.join(u", "_s));
    }
    case Kind::rule:
      return QStringLiteral("rule(from: %1, to: %2, widthPT: %3, colorHex: %4)")
          .arg(describePoint(from), describePoint(to), d(widthPT), quoted(colorHex));
    case Kind::pageNumber:
      return QStringLiteral("pageNumber(rect: %1, number: %2, style: %3)")
          .arg(BookFile::describe(rect))
          .arg(number)
          .arg(quoted(style));
  }
  return {};
}

namespace BookFile {

QString shortestDecimal(double value) {
  if (std::isnan(value)) return QStringLiteral("nan");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
  char buffer[64];
  const double magnitude = std::abs(value);
  const bool fixed = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
  const auto result = fixed ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                            : std::to_chars(buffer, buffer + sizeof buffer, value);
  QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
  if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
  return text;
}

QString describe(const MMRect& r) {
  return QStringLiteral("MMRect(x: %1, y: %2, width: %3, height: %4)")
      .arg(shortestDecimal(r.x), shortestDecimal(r.y), shortestDecimal(r.width), shortestDecimal(r.height));
}

QByteArray encode(const BookExport& book) {
  // QJsonObject keeps its keys sorted, so the indented text already has them in ascending order;
  // a "/" can only stand inside a string, so escaping every one is exact.
  const QJsonObject object = json::Codec<BookExport>::encode(book, json::Keys::Fields).toObject();
  QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
  text.replace("/", "\\/");
  return text;
}

std::optional<BookExport> decode(const QByteArray& text, QString* error) {
  return json::decode<BookExport>(text, json::Keys::Fields, error);
}

}  // namespace BookFile

namespace json {

bool Codec<BackgroundSpec>::decode(const QJsonValue& v, BackgroundSpec& out, Keys k) {
  if (!v.isObject()) return false;
  const QJsonObject o = v.toObject();
  QString type;
  if (!Codec<QString>::decode(o.value(QStringLiteral("type")), type, k)) return false;
  BackgroundSpec result;
  if (type == QStringLiteral("photoDerived")) {
    result.kind = BackgroundSpec::Kind::photoDerived;
    if (!Codec<QString>::decode(o.value(QStringLiteral("assetPath")), result.assetPath, k)) return false;
    if (!Codec<QString>::decode(o.value(QStringLiteral("sourcePhoto")), result.sourcePhoto, k)) return false;
  } else {
    if (!Codec<QString>::decode(o.value(QStringLiteral("hex")), result.hex, k)) return false;
  }
  out = std::move(result);
  return true;
}

QJsonValue Codec<BackgroundSpec>::encode(const BackgroundSpec& v, Keys) {
  if (v.kind == BackgroundSpec::Kind::photoDerived) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("photoDerived")},
                       {QStringLiteral("assetPath"), v.assetPath},
                       {QStringLiteral("sourcePhoto"), v.sourcePhoto}};
  }
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("solid")}, {QStringLiteral("hex"), v.hex}};
}

namespace {
template <class T>
bool member(const QJsonObject& o, const char* key, T& out, Keys k) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return false;
  return Codec<T>::decode(v, out, k);
}
}  // namespace

bool Codec<PageElement>::decode(const QJsonValue& v, PageElement& out, Keys k) {
  if (!v.isObject()) return false;
  const QJsonObject o = v.toObject();
  QString type;
  if (!member(o, "type", type, k)) return false;
  PageElement e;
  if (type == QStringLiteral("image")) {
    e.kind = PageElement::Kind::image;
    if (!member(o, "rect", e.rect, k) || !member(o, "sourcePath", e.sourcePath, k) ||
        !member(o, "cornerRadiusMM", e.cornerRadiusMM, k))
      return false;
    const QJsonValue crop = o.value(QStringLiteral("crop"));
    if (!crop.isUndefined() && !crop.isNull()) {
      MMRect c;
      if (!Codec<MMRect>::decode(crop, c, k)) return false;
      e.crop = c;
    }
  } else if (type == QStringLiteral("text")) {
    e.kind = PageElement::Kind::text;
    if (!member(o, "rect", e.rect, k) || !member(o, "lines", e.lines, k)) return false;
  } else if (type == QStringLiteral("rule")) {
    e.kind = PageElement::Kind::rule;
    if (!member(o, "from", e.from, k) || !member(o, "to", e.to, k) || !member(o, "widthPT", e.widthPT, k) ||
        !member(o, "colorHex", e.colorHex, k))
      return false;
  } else {
    e.kind = PageElement::Kind::pageNumber;
    if (!member(o, "rect", e.rect, k) || !member(o, "number", e.number, k) || !member(o, "style", e.style, k))
      return false;
  }
  out = std::move(e);
  return true;
}

QJsonValue Codec<PageElement>::encode(const PageElement& e, Keys k) {
  QJsonObject o;
  switch (e.kind) {
    case PageElement::Kind::image:
      o.insert(QStringLiteral("type"), QStringLiteral("image"));
      o.insert(QStringLiteral("rect"), Codec<MMRect>::encode(e.rect, k));
      o.insert(QStringLiteral("sourcePath"), e.sourcePath);
      if (e.crop) o.insert(QStringLiteral("crop"), Codec<MMRect>::encode(*e.crop, k));
      o.insert(QStringLiteral("cornerRadiusMM"), e.cornerRadiusMM);
      break;
    case PageElement::Kind::text:
      o.insert(QStringLiteral("type"), QStringLiteral("text"));
      o.insert(QStringLiteral("rect"), Codec<MMRect>::encode(e.rect, k));
      o.insert(QStringLiteral("lines"), Codec<std::vector<TextLine>>::encode(e.lines, k));
      break;
    case PageElement::Kind::rule:
      o.insert(QStringLiteral("type"), QStringLiteral("rule"));
      o.insert(QStringLiteral("from"), Codec<MMPoint>::encode(e.from, k));
      o.insert(QStringLiteral("to"), Codec<MMPoint>::encode(e.to, k));
      o.insert(QStringLiteral("widthPT"), e.widthPT);
      o.insert(QStringLiteral("colorHex"), e.colorHex);
      break;
    case PageElement::Kind::pageNumber:
      o.insert(QStringLiteral("type"), QStringLiteral("pageNumber"));
      o.insert(QStringLiteral("rect"), Codec<MMRect>::encode(e.rect, k));
      o.insert(QStringLiteral("number"), e.number);
      o.insert(QStringLiteral("style"), e.style);
      break;
  }
  return o;
}

}  // namespace json
