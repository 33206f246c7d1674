#pragma once

#include "core/Handoff.h"
#include "portfoliobook/PortfolioBookSpec.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class PortfolioExportStore;

// The trims the sheet offers.
enum class PortfolioTrimPreset { folio, square, landscape };
namespace PortfolioTrimPresets {
QString rawValue(PortfolioTrimPreset preset);  // "standard", "square", "landscape"
QString title(PortfolioTrimPreset preset);     // "210 × 260 mm · 竖版摄影册", …
PortfolioTrim trim(PortfolioTrimPreset preset);
}  // namespace PortfolioTrimPresets

// The export sheet's state for one handed-off set: resolves the set into works, holds the
// book form and starts the export in the shared store.
class PortfolioExportForm : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isResolving READ isResolving NOTIFY changed)
  Q_PROPERTY(QString resolveError READ resolveError NOTIFY changed)
  Q_PROPERTY(QString excludedSummary READ excludedSummary NOTIFY changed)
 public:
  PortfolioExportForm(HandoffToken token, QUrl baseUrl, PortfolioExportStore& store, QObject* parent = nullptr);

  const HandoffToken& token() const { return token_; }
  PortfolioExportStore& store() const { return store_; }
  bool isResolving() const { return isResolving_; }
  QString resolveError() const { return resolveError_.value_or(QString()); }
  bool hasResolveError() const { return resolveError_.has_value(); }
  QString excludedSummary() const { return excludedSummary_; }
  const std::vector<PortfolioWork>& works() const { return works_; }

  // The form, edited by the sheet.
  QString title = QStringLiteral("Orvane 精选画册");
  QString subtitle = QStringLiteral("摄影作品辑");
  QString author;
  QString place;
  QString dateText;
  PortfolioTrimPreset trimPreset = PortfolioTrimPreset::folio;
  LayoutDirection direction = LayoutDirection::whitespace;
  BackgroundMode backgroundMode = BackgroundMode::colorField;
  double backgroundIntensity = 0.72;
  QString coverWorkID;

  // The paths come from the hand-off coordinator; `paths` stands in for it in tests.
  QCoro::Task<> resolveWorks(std::optional<QStringList> paths = std::nullopt);
  // The book as the form describes it, or nothing without works.
  std::optional<PortfolioBookSpec> bookSpec() const;
  void startExport();

  // The logged-in user's full name, "" when the system has none.
  static QString fullUserName();

 signals:
  void changed();

 private:
  HandoffToken token_;
  QUrl baseUrl_;
  PortfolioExportStore& store_;
  bool isResolving_ = true;
  std::optional<QString> resolveError_;
  QString excludedSummary_;
  std::vector<PortfolioWork> works_;
};
