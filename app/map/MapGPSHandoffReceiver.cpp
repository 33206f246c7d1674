/*
 * Decides when a photo set handed over by another module is loaded into the GPS store. A change at
 * the coordinator or the end of a write leads to handleIncomingIfNeeded, which either loads the
 * set at once or keeps it as pending and asks. The answer then takes the pending set and loads it
 * or clears it at the coordinator.
 */
#include "MapGPSHandoffReceiver.h"

#include "MapGPSAssistStore.h"
#include "core/CrossModuleHandoffCoordinator.h"
#include "design/DSConfirmBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

MapGPSHandoffReceiver::MapGPSHandoffReceiver(MapGPSAssistStore& store, Hooks hooks, QWidget* promptParent)
    : QObject(promptParent), store_(store), hooks_(std::move(hooks)), promptParent_(promptParent) {
  connect(&CrossModuleHandoffCoordinator::shared(), &CrossModuleHandoffCoordinator::activeHandoffsChanged, this,
          &MapGPSHandoffReceiver::handleIncomingIfNeeded);
  // A set the studio ignored while it wrote is taken up once the write ends.
  connect(&store_, &MapGPSAssistStore::writingChanged, this, [this] {
    if (!store_.isWriting()) handleIncomingIfNeeded();
  });
}

QString MapGPSHandoffReceiver::promptMessage(const HandoffToken& token) {
  return QStringLiteral("当前正在执行定位写入或已手动选定地图坐标。确认后将只筛出来自") + HandoffSources::title(token.source) +
         QStringLiteral("且缺 GPS 的照片（不会自动写入 EXIF）。");
}

QString MapGPSHandoffReceiver::promptAction(const HandoffToken& token) {
  return QStringLiteral("加载流转集合（%1 项）").arg(token.inputCount);
}

// This can run several times for one set, so a set that is already loaded or already asked about
// is recognised by its id and left alone.
void MapGPSHandoffReceiver::handleIncomingIfNeeded() {
  const std::optional<HandoffToken> token = CrossModuleHandoffCoordinator::shared().token(HandoffTarget::gps);
  if (!token) return;
  if (store_.activeHandoffToken() && store_.activeHandoffToken()->id == token->id) return;
  if (pending_ && pending_->id == token->id) return;
  // A write in progress, or a chosen map position the open panel still holds, is asked about first.
  const bool ask = store_.isWriting() ||
                   (hooks_.isPanelShown() && (store_.userManuallyPicked() || store_.hasUnsavedEdits()));
  if (!ask) {
    load(*token);
    return;
  }
  pending_ = token;
  // Without a parent for the question the set stays pending until answer() is called from outside.
  if (!promptParent_) return;
  // One question at a time: a newer set takes the place of the one asked about.
  if (prompt_) {
    prompt_->setInformativeText(promptMessage(*token));
    if (QAbstractButton* action = DSConfirmBox::actionButton(*prompt_)) action->setText(promptAction(*token));
    return;
  }
  QMessageBox* box = DSConfirmBox::make({.title = QStringLiteral("切换 GPS 补定位范围？"),
                                         .detail = promptMessage(*token),
                                         .action = promptAction(*token),
                                         .cancel = QStringLiteral("保留当前定位工作")},
                                        promptParent_);
  prompt_ = box;
  // Any way of closing the box ends here, and what confirmed() does not report as a yes counts as
  // keeping the current work.
  connect(box, &QMessageBox::finished, this, [this, box] { answer(DSConfirmBox::confirmed(*box)); });
  box->open();
}

void MapGPSHandoffReceiver::answer(bool loadNew) {
  // Emptying pending_ first means that a call back into handleIncomingIfNeeded during the load or
  // the clear finds no pending set, and that a second answer does nothing.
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
