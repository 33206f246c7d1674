#include "portfolio/NativePortfolioModule.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "core/NativeEngine.h"
#include "core/WorkspacePresenter.h"
#include "core/WorkspaceRegistry.h"
#include "portfolio/NativePortfolioExportSheet.h"
#include "portfolio/PortfolioExportStore.h"

namespace NativePortfolioModule {

void registerModule(WorkspaceRegistry& registry) {
  registry.registerSheet(
      Sheets::portfolioExport,
      {.title = QStringLiteral("制作与导出画册"),
       .build = [](WorkspaceContext& c, const QVariantMap& arguments, std::function<void()> close) -> QWidget* {
         // The token the shell presents the sheet for; a stale one resolves to no paths.
         HandoffToken token;
         const auto& current = CrossModuleHandoffCoordinator::shared().portfolioSheetToken();
         if (current && current->id.toString(QUuid::WithoutBraces) == arguments.value(QStringLiteral("token")).toString())
           token = *current;
         token.target = HandoffTarget::portfolio;
         return new NativePortfolioExportSheet(token, c.engine.baseURL(), PortfolioExportStore::shared(), std::move(close));
       }});
}

}  // namespace NativePortfolioModule
