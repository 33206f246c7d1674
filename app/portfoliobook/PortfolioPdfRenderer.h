#pragma once

#include "portfoliobook/PortfolioBookSpec.h"
#include "portfoliobook/PortfolioImageLoader.h"
#include "portfoliobook/PortfolioPage.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Writes "book.pdf": one page per laid-out page, each the media box in size, with its bleed and
// trim boxes set in a second pass over the file.
class PortfolioPdfRenderer {
 public:
  // Called after each page with (pages done, page count); answering false stops the writing.
  using Progress = std::function<bool(int done, int total)>;

  explicit PortfolioPdfRenderer(PortfolioBookSpec spec, PortfolioImageLoader::Renditions renditions = {})
      : spec_(std::move(spec)), renditions_(std::move(renditions)) {}

  // The preview's JPEGs by the preview's cache key ("path|crop"), made from the same decodes.
  using Previews = QHash<QString, QByteArray>;

  // Nothing on success, else the user's message ("写入失败：…", "任务已取消"). With previews,
  // each photo's preview JPEG is made from the decode the print needs and kept there.
  std::optional<QString> render(const std::vector<PortfolioPage>& pages, const QString& path,
                                const Progress& progress = {}, Previews* previews = nullptr) const;

  // Sets MediaBox, BleedBox and TrimBox of every page of the file at path, and puts each
  // photo's JPEG in place of its stand-in; false when the file cannot be read or written back.
  static bool setPrintBoxes(const QString& path, const PortfolioTrim& trim,
                            const std::vector<QByteArray>* jpegs = nullptr);

 private:
  PortfolioBookSpec spec_;
  PortfolioImageLoader::Renditions renditions_;
};
