#include "portfolio/PortfolioQAProbe.h"

#include "core/Clock.h"
#include "core/CrossModuleHandoffCoordinator.h"
#include "core/PollUntil.h"
#include "portfolio/NativePortfolioExportSheet.h"
#include "portfolio/PortfolioExportForm.h"
#include "portfolio/PortfolioExportStore.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

#include <chrono>

using namespace std::chrono_literals;

namespace PortfolioQAProbe {

namespace {

NativePortfolioExportSheet* visibleSheet() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (auto* sheet : top->findChildren<NativePortfolioExportSheet*>()) {
      if (sheet->isVisible()) return sheet;
    }
    if (auto* sheet = qobject_cast<NativePortfolioExportSheet*>(top); sheet && sheet->isVisible()) return sheet;
  }
  return nullptr;
}

QPushButton* buttonTitled(QWidget* root, const QString& title) {
  for (QPushButton* b : root->findChildren<QPushButton*>()) {
    if (b->text() == title) return b;
  }
  return nullptr;
}

}  // namespace

QCoro::Task<QJsonObject> run(QString libraryDir, QString outDir) {
  Clock& clock = Clock::system();
  QJsonObject result;
  // Seventeen JPEGs and the camera's RAW files, which the service develops for the book.
  const auto found = [&](const QString& pattern) {
    QStringList out;
    QDirIterator it(libraryDir, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    out.sort();
    return out;
  };
  QStringList paths = found(QStringLiteral("*.jpg")).mid(0, 17) + found(QStringLiteral("*.dng")).mid(0, 3);
  result.insert(QStringLiteral("handed"), int(paths.size()));
  if (paths.isEmpty()) co_return result;
  CrossModuleHandoffCoordinator::shared().dispatch(HandoffSource::gallerySelection, HandoffTarget::portfolio,
                                                   QStringLiteral("QA"), paths);
  QPointer<NativePortfolioExportSheet> sheet;
  const auto always = [] { return true; };
  co_await pollUntil(clock, {.interval = 100ms, .within = 10s}, always, [&] { return !(sheet = visibleSheet()).isNull(); });
  result.insert(QStringLiteral("sheet_shown"), !sheet.isNull());
  if (!sheet) co_return result;
  // The set resolving: the scope card's mini spinner.
  sheet->window()->grab().save(QDir(outDir).filePath(QStringLiteral("sheet_portfolio_resolving.png")));
  co_await pollUntil(clock, {.interval = 100ms, .within = 30s}, always,
                     [&] { return !sheet || !sheet->form().isResolving(); });
  if (!sheet) co_return result;
  result.insert(QStringLiteral("works"), int(sheet->form().works().size()));
  result.insert(QStringLiteral("resolve_error"), sheet->form().resolveError());
  sheet->window()->grab().save(QDir(outDir).filePath(QStringLiteral("sheet_portfolio_form.png")));
  QPushButton* exportButton = buttonTitled(sheet, QStringLiteral("生成并导出画册"));
  if (!exportButton || !exportButton->isEnabled()) co_return result;
  exportButton->click();
  // Esc while the export runs leaves the sheet open.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(sheet->window(), &escape);
  co_await clock.sleep(1500ms);
  if (!sheet) co_return result;
  result.insert(QStringLiteral("open_after_escape"), sheet->window()->isVisible());
  sheet->window()->grab().save(QDir(outDir).filePath(QStringLiteral("sheet_portfolio_progress.png")));
  PortfolioExportStore& store = PortfolioExportStore::shared();
  co_await pollUntil(clock, {.interval = 200ms, .within = 180s}, always, [&] { return !store.isActive(); });
  result.insert(QStringLiteral("state"), store.stateName());
  result.insert(QStringLiteral("error"), store.error());
  result.insert(QStringLiteral("folder"), store.outputPath());
  result.insert(QStringLiteral("entries"),
                QJsonArray::fromStringList(QDir(store.outputPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)));
  co_await clock.sleep(500ms);
  if (!sheet) co_return result;
  sheet->window()->grab().save(QDir(outDir).filePath(QStringLiteral("sheet_portfolio_done.png")));
  if (QPushButton* close = buttonTitled(sheet, QStringLiteral("关闭"))) close->click();
  co_return result;
}

}  // namespace PortfolioQAProbe
