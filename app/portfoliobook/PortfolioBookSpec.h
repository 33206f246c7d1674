#pragma once

#include "portfoliobook/BookEnums.h"
#include "portfoliobook/BookUnits.h"

#include <QString>

#include <optional>
#include <vector>

// The finished page and its print margins. The media box is the bleed box grown by a 5 mm band
// for the crop marks on every side.
struct PortfolioTrim {
  double widthMM = 210;
  double heightMM = 260;
  double bleedMM = 3;
  int dpi = 300;

  bool operator==(const PortfolioTrim&) const = default;

  MMSize mediaMM() const { return {widthMM + 2 * bleedMM + 10, heightMM + 2 * bleedMM + 10}; }
  MMSize bleedSizeMM() const { return {widthMM + 2 * bleedMM, heightMM + 2 * bleedMM}; }
  MMPoint trimOrigin() const { return {bleedMM + 5, bleedMM + 5}; }
  MMPoint bleedOrigin() const { return {5, 5}; }
  MMRect mediaRect() const { return {0, 0, mediaMM().width, mediaMM().height}; }
  MMRect bleedRect() const { return {5, 5, bleedSizeMM().width, bleedSizeMM().height}; }
  MMRect trimRect() const { return {trimOrigin().x, trimOrigin().y, widthMM, heightMM}; }

  template <class F>
  void fields(F& f) {
    f.required("widthMM", widthMM);
    f.required("heightMM", heightMM);
    f.required("bleedMM", bleedMM);
    f.required("dpi", dpi);
  }
};

// One photo of the book.
struct PortfolioWork {
  QString id;
  QString path;
  int order = 0;
  bool isCover = false;
  QString title;
  QString caption;
  std::optional<QString> captureISO;
  std::optional<QString> camera;
  std::optional<QString> lens;
  std::optional<double> focalMM;
  std::optional<double> aperture;
  std::optional<int> iso;
  int pixelWidth = 0;
  int pixelHeight = 0;
  std::optional<double> gpsLat;
  std::optional<double> gpsLon;
  std::optional<QString> place;
  std::optional<QString> layout;
  std::optional<QString> motif;

  bool operator==(const PortfolioWork&) const = default;

  double aspect() const;
  // "landscape" above 1.15, "portrait" below 0.87, "square" between (both limits included).
  QString orientation() const;

  template <class F>
  void fields(F& f) {
    f.required("id", id);
    f.required("path", path);
    f.required("order", order);
    f.required("isCover", isCover);
    f.required("title", title);
    f.required("caption", caption);
    f.optional("captureISO", captureISO);
    f.optional("camera", camera);
    f.optional("lens", lens);
    f.optional("focalMM", focalMM);
    f.optional("aperture", aperture);
    f.optional("iso", iso);
    f.required("pixelWidth", pixelWidth);
    f.required("pixelHeight", pixelHeight);
    f.optional("gpsLat", gpsLat);
    f.optional("gpsLon", gpsLon);
    f.optional("place", place);
    f.optional("layout", layout);
    f.optional("motif", motif);
  }
};

// The whole request of one export.
struct PortfolioBookSpec {
  QString title;
  QString subtitle;
  QString author;
  QString place;
  QString dateText;
  PortfolioTrim trim;
  LayoutDirection direction = LayoutDirection::whitespace;
  BackgroundMode backgroundMode = BackgroundMode::colorField;
  double backgroundIntensity = 0;  // 0…1; make() clamps it, decoding keeps what was stored
  std::vector<PortfolioWork> works;
  int pageCountTarget = 12;

  bool operator==(const PortfolioBookSpec&) const = default;

  static PortfolioBookSpec make(QString title, QString subtitle, QString author, QString place, QString dateText,
                                PortfolioTrim trim, LayoutDirection direction, BackgroundMode mode,
                                double intensity, std::vector<PortfolioWork> works, int pageCountTarget);

  template <class F>
  void fields(F& f) {
    f.required("title", title);
    f.required("subtitle", subtitle);
    f.required("author", author);
    f.required("place", place);
    f.required("dateText", dateText);
    f.required("trim", trim);
    f.required("direction", direction);
    f.required("backgroundMode", backgroundMode);
    f.required("backgroundIntensity", backgroundIntensity);
    f.required("works", works);
    f.required("pageCountTarget", pageCountTarget);
  }
};
