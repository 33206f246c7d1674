#include "MapGPSHandoffReceiver.h"

#include "MapGPSAssistStore.h"
#include "core/CrossModuleHandoffCoordinator.h"
#include "design/DSConfirmBox.h"

#include <QMessageBox>
#include <QPushButton>

MapGPSHandoffReceiver::MapGPSHandoffReceiver(MapGPSAssistStore& store, Hooks hooks, QWidget* promptParent)
    : QObject(promptParent), store_(store), hooks_(std::move(hooks)), promptParent_(promptParent) {
  connect(&CrossModuleHandoffCoordinator::shared(), &CrossModuleHandoffCoordinator::activeHandoffsChanged, this,
          &MapGPSHandoffReceiver::handleIncomingIfNeeded);
}

void MapGPSHandoffReceiver::handleIncomingIfNeeded() {
  const std::optional<HandoffToken> token = CrossModuleHandoffCoordinator::shared().token(HandoffTarget::gps);
  if (!token) return;
  if (store_.activeHandoffToken() && store_.activeHandoffToken()->id == token->id) return;
  if (pending_ && pending_->id == token->id) return;
  // A position picked by hand, or photos checked by hand, is work the user would lose.
  const bool busy = store_.isWriting() ||
                    (hooks_.isPanelShown() && (store_.userManuallyPicked() || store_.hasUnsavedEdits()));
  if (!busy) {
    load(*token);
    return;
  }
  pending_ = token;
  if (!promptParent_) return;
  QMessageBox* box = DSConfirmBox::make(
      {.title = QStringLiteral("补全 GPS 定位"),
       .detail = store_.isWriting() ? QStringLiteral("正在写入位置。写入结束后加载新的照片集合吗？")
                                    : QStringLiteral("当前选定的位置或照片还没有写入。要放下它们，加载新的照片集合吗？"),
       .action = QStringLiteral("加载新集合（%1 张）").arg(token->inputCount),
       .cancel = QStringLiteral("继续当前")},
      promptParent_);
  connect(box, &QMessageBox::finished, this, [this, box] { answer(DSConfirmBox::confirmed(*box)); });
  box->open();
}

void MapGPSHandoffReceiver::answer(bool loadNew) {
  const std::optional<HandoffToken> token = std::exchange(pending_, std::nullopt);
  if (!token) return;
  if (loadNew) {
    load(*token);
  } else {
    CrossModuleHandoffCoordinator::shared().clear(HandoffTarget::gps);
  }
}

void MapGPSHandoffReceiver::load(const HandoffToken& token) {
  if (!hooks_.isPanelShown()) hooks_.showPanel();
  store_.loadHandoffScope(token);
}
