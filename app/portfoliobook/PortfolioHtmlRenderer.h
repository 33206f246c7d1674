#pragma once

#include "portfoliobook/PortfolioBookSpec.h"
#include "portfoliobook/PortfolioImageLoader.h"
#include "portfoliobook/PortfolioPage.h"

#include <QFuture>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Writes "preview/index.html" and its images: every page a millimetre-sized section on a deck
// that pages with the keyboard and prints from the browser.
class PortfolioHtmlRenderer {
 public:
  using Progress = std::function<bool(int done, int total)>;
  // Asset names by "path|crop": each photo and crop is decoded and written once.
  using AssetCache = QHash<QString, QString>;
  // Asset bytes being made ahead, by cache key.
  using Prepared = QHash<QString, QFuture<QByteArray>>;

  explicit PortfolioHtmlRenderer(PortfolioBookSpec spec, PortfolioImageLoader::Renditions renditions = {})
      : spec_(std::move(spec)), renditions_(std::move(renditions)) {}

  // Nothing on success, else the user's message. made holds asset bytes already made by cache
  // key (the PDF's decodes make them); the rest are made here.
  std::optional<QString> render(const std::vector<PortfolioPage>& pages, const QString& previewDir,
                                const Progress& progress = {}, const QHash<QString, QByteArray>* made = nullptr) const;
  QString renderPage(const PortfolioPage& page, const QString& assetsDir, int totalPages, AssetCache& cache,
                     const Prepared* prepared = nullptr) const;
  // The asset's file name: the photo's name up to its first dot with only letters, digits, "-"
  // and "_" kept ("img" when nothing is left), "_", the cache's size, ".jpg"; "missing.jpg"
  // when the photo cannot be decoded.
  static QString webAsset(const QString& sourcePath, const std::optional<MMRect>& crop, const QString& assetsDir,
                          AssetCache& cache, const Prepared* prepared = nullptr,
                          const PortfolioImageLoader::Renditions& renditions = {});
  static QString cacheKey(const QString& sourcePath, const std::optional<MMRect>& crop);
  // The preview's JPEG of a photo: 1200 px on the long edge before the crop, quality 0.82.
  static QByteArray assetBytes(const QString& sourcePath, const std::optional<MMRect>& crop,
                               const PortfolioImageLoader::Renditions& renditions = {});
  static QString renderTextLine(const TextLine& line);
  static double rounded(double value, int places);

 private:
  PortfolioBookSpec spec_;
  PortfolioImageLoader::Renditions renditions_;
};
