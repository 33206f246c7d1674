/*
 * Hands the window's registry the builders for two sheets and for the task center button. The
 * builders capture nothing and get the workspace context as an argument, so the engine's address
 * is read when a builder runs, not at registration.
 */
#include "NativeHistoryModule.h"

#include "AppleImportTaskJob.h"

#include "NativeOperationHistorySheet.h"
#include "NativeTaskCenterButton.h"
#include "NativeTaskCenterStore.h"
#include "NativeTimeEditSheet.h"

#include "applephotos/NativeApplePhotosView.h"
#include "core/NativeEngine.h"
#include "core/WorkspacePresenter.h"
#include "core/WorkspaceRegistry.h"

void NativeHistoryModule::registerModule(WorkspaceRegistry& registry) {
  registry.registerSheet(Sheets::operationHistory,
                         {.title = QStringLiteral("操作记录"),
                          .build = [](WorkspaceContext& c, const QVariantMap&, std::function<void()> close) -> QWidget* {
                            return new NativeOperationHistorySheet(c.engine.baseURL(), std::move(close));
                          }});
  registry.registerSheet(Sheets::timeEdit,
                         {.title = QStringLiteral("批量修改拍摄时间"),
                          .build = [](WorkspaceContext& c, const QVariantMap& arguments,
                                      std::function<void()> close) -> QWidget* {
                            // An argument missing from the map becomes an empty list of paths or a
                            // count of 0.
                            return new NativeTimeEditSheet(arguments.value(QStringLiteral("paths")).toStringList(),
                                                           arguments.value(QStringLiteral("groupCount")).toInt(),
                                                           c.engine.baseURL(), std::move(close));
                          }});
  registry.registerTaskCenterButton([](WorkspaceContext& c) -> QWidget* {
    NativeTaskCenterStore& store = NativeTaskCenterStore::shared();
    AppleImportTaskJob::attach(NativeApplePhotosView::storeOf(c));
    // The button's callbacks hold the context by reference, so it must outlive the button. showTab
    // is used when it is set, selectTab otherwise.
    auto* button = new NativeTaskCenterButton(
        store, [&c](NativeTab tab) { c.showTab ? c.showTab(tab) : c.selectTab(tab); },
        [&c] { c.presenter.presentSheet(Sheets::operationHistory); });
    // The service's address is known once it is ready, and again after every restart.
    NativeEngine& engine = c.engine;
    const auto follow = [&engine, &store] {
      if (engine.phase().isReady()) store.configure(engine.baseURL(), &engine);
    };
    // The button is the connection's context, so the updates end with it. The direct call below
    // covers an engine that is already ready and may send no further phase change.
    QObject::connect(&engine, &NativeEngine::phaseChanged, button, follow);
    follow();
    return button;
  });
}
