// Group analysis, hand-off, reset, and the files shown or opened for the session.
#include "CullAnalyzeResponse.h"
#include "NativeCullStore.h"

#include "platform/DesktopApplications.h"
#include "platform/FileManager.h"

#include <QPointer>

#include <map>

QCoro::Task<> NativeCullStore::analyzeCurrentGroup() {
  QPointer<NativeCullStore> self(this);
  const CullGroup* group = currentGroup();
  if (!current_ || !group || isAnalyzing_) co_return;
  const QString sessionId = current_->id;
  const QString groupId = group->id;
  publish(isAnalyzing_, true, &NativeCullStore::isAnalyzingChanged);
  // The service answers with the group as it stores it: decisions still queued would be
  // missing from its reply.
  co_await waitForSaves();
  if (!self) co_return;
  const cullrequest::Request request{"POST", sessionURL(sessionId, QStringLiteral("/analyze")),
                                     QJsonObject{{"group_id", groupId}}, kAnalyzeTimeout};
  const HttpReply reply = co_await cullrequest::send(request);
  if (!self) co_return;
  auto outcome = cullrequest::interpret<CullAnalyzeResponse>(reply);
  if (!outcome.ok()) {
    const QString text = cullrequest::friendly(outcome.error);
    publish(errorMessage_, std::optional<QString>(text), &NativeCullStore::errorMessageChanged);
    showFeedback(CullFeedback::Kind::error, QStringLiteral("技术分析失败：") + text);
  } else if (current_ && current_->id == sessionId) {
    CullGroup analysed = std::move(outcome.value->group);
    CullSession copy = *current_;
    bool replaced = false;
    for (CullGroup& g : copy.groups) {
      if (g.id != analysed.id) continue;
      // Decisions made while the analysis ran stay: only the analysis is taken over.
      std::map<QString, const CullPhoto*> local;
      for (const CullPhoto& p : g.photos) local[p.path] = &p;
      for (CullPhoto& p : analysed.photos) {
        if (const auto it = local.find(p.path); it != local.end()) {
          p.flag = it->second->flag;
          p.rating = it->second->rating;
          p.color = it->second->color;
        }
      }
      g = analysed;
      replaced = true;
      break;
    }
    // The service's counters may predate decisions made meanwhile; the local count is
    // the same rule over what the screen shows.
    copy.summary =
        outcome.value->sessionSummary && !replaced ? *outcome.value->sessionSummary : CullSummary::counted(copy.groups);
    publish(current_, std::optional<CullSession>(std::move(copy)), &NativeCullStore::currentChanged);
    // The best frame is shown only while the user still looks at that group.
    const CullPhoto* best = analysed.bestPhoto();
    if (replaced && best && currentGroup() && currentGroup()->id == analysed.id) {
      publish(currentPhotoPath_, std::optional<QString>(best->path), &NativeCullStore::currentPhotoPathChanged);
    }
    showFeedback(CullFeedback::Kind::success,
                 QStringLiteral("技术候选：") + (best ? best->fileName : QStringLiteral("已分析")));
  }
  publish(isAnalyzing_, false, &NativeCullStore::isAnalyzingChanged);
}

QCoro::Task<> NativeCullStore::handoff(bool writeXMP) {
  QPointer<NativeCullStore> self(this);
  if (!current_ || isHandingOff_) co_return;
  const QString sessionId = current_->id;
  publish(isHandingOff_, true, &NativeCullStore::isHandingOffChanged);
  // The sidecars and the manifest must carry the last decision too.
  co_await waitForSaves();
  if (!self) co_return;
  const cullrequest::Request request{"POST", sessionURL(sessionId, QStringLiteral("/handoff")),
                                     QJsonObject{{"write_xmp", writeXMP}, {"include_rating_1", true}}, kHandoffTimeout};
  const HttpReply reply = co_await cullrequest::send(request);
  if (!self) co_return;
  auto outcome = cullrequest::interpret<CullHandoffReport>(reply);
  if (outcome.ok()) {
    const CullHandoffReport report = *outcome.value;
    setHandoffReport(report);
    if (current_ && current_->id == sessionId) {
      CullSession copy = *current_;
      copy.status = report.status;
      copy.handoff =
          CullHandoffSummary{report.selected,     report.rejected,    report.xmpFiles,
                             report.manifestPath, report.selectedTxt, static_cast<qint64>(report.errors.size())};
      copy.handoffAt.reset();
      publish(current_, std::optional<CullSession>(std::move(copy)), &NativeCullStore::currentChanged);
    }
    if (report.isClean()) {
      showFeedback(CullFeedback::Kind::success,
                   QStringLiteral("已交接：%1 张保留 · %2 个 XMP").arg(report.selected).arg(report.xmpFiles));
    } else {
      showFeedback(CullFeedback::Kind::warning, QStringLiteral("交接完成，有 %1 个文件失败").arg(report.errors.size()));
    }
    co_await loadOverview();
    if (!self) co_return;
  } else {
    const QString text = cullrequest::friendly(outcome.error);
    publish(errorMessage_, std::optional<QString>(text), &NativeCullStore::errorMessageChanged);
    showFeedback(CullFeedback::Kind::error, QStringLiteral("交接失败：") + text);
  }
  publish(isHandingOff_, false, &NativeCullStore::isHandingOffChanged);
}

QCoro::Task<> NativeCullStore::resetSession() {
  QPointer<NativeCullStore> self(this);
  if (!current_) co_return;
  const QString sessionId = current_->id;
  // Saves still queued would land after the reset and bring cleared decisions back.
  co_await waitForSaves();
  if (!self) co_return;
  const cullrequest::Request request{"POST", sessionURL(sessionId, QStringLiteral("/reset")), std::nullopt,
                                     kResetTimeout};
  const HttpReply reply = co_await cullrequest::send(request);
  if (!self) co_return;
  auto outcome = cullrequest::interpret<CullSession>(reply);
  if (!outcome.ok()) {
    failWith(outcome.error);
    co_return;
  }
  // The user may have opened another session meanwhile: that one stays.
  if (!current_ || current_->id != sessionId) {
    loadOverview();
    co_return;
  }
  const std::optional<CullGroup> start = preferredStartGroup(*outcome.value);
  publish(current_, std::optional<CullSession>(std::move(*outcome.value)), &NativeCullStore::currentChanged);
  selectGroup(start);
  undoStack_.clear();
  redoStack_.clear();
  setHandoffReport(std::nullopt);
  showFeedback(CullFeedback::Kind::success, QStringLiteral("已清空这个会话的评分与旗标（原片未动）"));
}

void NativeCullStore::revealCurrentPhoto() {
  if (const CullPhoto* photo = currentPhoto()) revealFiles({photo->path});
}

void NativeCullStore::reveal(const CullPhoto& photo) { revealFiles({photo.path}); }

void NativeCullStore::revealFiles(const QStringList& paths) {
  FileManager::reveal(paths, this, [this](const QString& failure) { showFeedback(CullFeedback::Kind::error, failure); });
}

void NativeCullStore::openSessionFolder() {
  if (!current_) return;
  FileManager::openFolder(current_->folderPath, this,
                          [this](const QString& failure) { showFeedback(CullFeedback::Kind::error, failure); });
}

void NativeCullStore::openManifest() {
  if (handoffReport_) revealFiles({handoffReport_->manifestPath});
}

void NativeCullStore::openSessionFolder(const CullApp& app) {
  // The entry comes from the service: only an application installed on this desktop is
  // started, never a program the reply names. A refusal is silent, as a failed open is.
  if (current_) DesktopApplications::openFolder(app.bundlePath, current_->folderPath);
}
