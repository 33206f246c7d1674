#pragma once

#include "portfoliobook/BookEnums.h"
#include "portfoliobook/BookUnits.h"
#include "portfoliobook/PortfolioBookSpec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// How a page's background is made: a plain colour, or an image the background step derived from
// a photo (assetPath is the image it wrote, sourcePhoto the work's path).
struct BackgroundSpec {
  enum class Kind { solid, photoDerived };
  Kind kind = Kind::solid;
  QString hex;
  QString assetPath;
  QString sourcePhoto;

  bool operator==(const BackgroundSpec&) const = default;

  static BackgroundSpec solid(QString hex) { return {Kind::solid, std::move(hex), {}, {}}; }
  static BackgroundSpec photoDerived(QString assetPath, QString sourcePhoto) {
    return {Kind::photoDerived, {}, std::move(assetPath), std::move(sourcePhoto)};
  }
};

// One placed line: xMM already carries the alignment, yMM is the top of the line.
struct TextLine {
  QString string;
  double xMM = 0;
  double yMM = 0;
  double sizePT = 0;
  int weight = 400;
  double trackingPT = 0;
  QString colorHex;
  Align align = Align::left;
  FontFamily family = FontFamily::latin;

  bool operator==(const TextLine&) const = default;

  template <class F>
  void fields(F& f) {
    f.required("string", string);
    f.required("xMM", xMM);
    f.required("yMM", yMM);
    f.required("sizePT", sizePT);
    f.required("weight", weight);
    f.required("trackingPT", trackingPT);
    f.required("colorHex", colorHex);
    f.required("align", align);
    f.required("family", family);
  }
};

// One thing drawn on a page, in list order. Only the members of its kind are meaningful.
struct PageElement {
  enum class Kind { image, text, rule, pageNumber };
  Kind kind = Kind::text;
  MMRect rect;                // image, text, pageNumber
  QString sourcePath;         // image
  std::optional<MMRect> crop; // image: unit coordinates of the photo; absent = the whole photo
  double cornerRadiusMM = 0;  // image
  std::vector<TextLine> lines;  // text
  MMPoint from;               // rule
  MMPoint to;                 // rule
  double widthPT = 0;         // rule
  QString colorHex;           // rule
  int number = 0;             // pageNumber
  QString style;              // pageNumber: "folio", "frame" or "grid"

  bool operator==(const PageElement&) const = default;

  static PageElement image(MMRect rect, QString sourcePath, std::optional<MMRect> crop, double cornerRadiusMM = 0);
  static PageElement text(MMRect rect, std::vector<TextLine> lines);
  static PageElement rule(MMPoint from, MMPoint to, double widthPT, QString colorHex);
  static PageElement pageNumber(MMRect rect, int number, QString style);

  // The rect, or for a rule the box its two ends span (the stroke width not included).
  MMRect bounds() const;
  // The element as a debugging description, "image(rect: MMRect(x: …), sourcePath: …)".
  QString describe() const;
};

struct PortfolioPage {
  int index = 0;
  PageKind kind = PageKind::plate;
  BackgroundSpec background;
  std::vector<PageElement> elements;
  QStringList defects;

  bool operator==(const PortfolioPage&) const = default;

  template <class F>
  void fields(F& f) {
    f.required("index", index);
    f.required("kind", kind);
    f.required("background", background);
    f.required("elements", elements);
    f.required("defects", defects);
  }
};

// The content of "book.json".
struct BookExport {
  PortfolioBookSpec spec;
  std::vector<PortfolioPage> pages;
  QString exportedAt;  // ISO 8601, UTC, whole seconds, "Z"

  bool operator==(const BookExport&) const = default;

  template <class F>
  void fields(F& f) {
    f.required("spec", spec);
    f.required("pages", pages);
    f.required("exportedAt", exportedAt);
  }
};

namespace BookFile {
// Pretty printed, keys sorted in every object, "/" written as "\/", UTF-8 without a BOM.
QByteArray encode(const BookExport& book);
std::optional<BookExport> decode(const QByteArray& text, QString* error = nullptr);
// A number as "28.0" or "595.27559049": the shortest text that reads back, always with a fraction.
QString shortestDecimal(double value);
// "MMRect(x: 28.0, y: 36.0, width: 154.0, height: 6.0)".
QString describe(const MMRect& rect);
}  // namespace BookFile

namespace json {
template <>
struct Codec<BackgroundSpec> {
  static bool decode(const QJsonValue& v, BackgroundSpec& out, Keys k);
  static QJsonValue encode(const BackgroundSpec& v, Keys k);
};
template <>
struct Codec<PageElement> {
  static bool decode(const QJsonValue& v, PageElement& out, Keys k);
  static QJsonValue encode(const PageElement& v, Keys k);
};
}  // namespace json
