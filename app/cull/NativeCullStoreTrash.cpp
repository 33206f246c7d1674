// Moving a photo's or a group's files to the Trash, after the user's confirmation.
#include "CullTrashResult.h"
#include "NativeCullStore.h"

#include "core/Json.h"

#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <unordered_map>

QStringList NativeCullStore::uniqueFilePaths(const std::vector<CullPhoto>& photos) {
  QStringList paths;
  for (const CullPhoto& photo : photos) {
    for (const QString& path : {photo.path, photo.rawPath}) {
      if (!path.isEmpty() && !paths.contains(path)) paths << path;
    }
  }
  return paths;
}

QString NativeCullStore::trashMessage(qint64 photoCount, qint64 fileCount) {
  QString message =
      QStringLiteral("将 %1 个文件移到系统回收站。照片仍可从回收站恢复；Orvane 的图库索引和这个选片会话会同步移除。")
          .arg(fileCount);
  if (photoCount < fileCount) message += QStringLiteral(" 同组的 RAW / JPEG 会一起处理。");
  return message;
}

void NativeCullStore::requestTrash(const CullPhoto& photo) {
  if (isTrashing_) return;
  const QStringList paths = uniqueFilePaths({photo});
  publish(pendingTrash_,
          std::optional<CullTrashIntent>(CullTrashIntent{QUuid::createUuid(), QStringLiteral("将这张照片移到回收站？"),
                                                         trashMessage(1, paths.size()), paths, 1, 1}),
          &NativeCullStore::pendingTrashChanged);
}

void NativeCullStore::requestTrash(const CullGroup& group) {
  if (isTrashing_) return;
  const QStringList paths = uniqueFilePaths(group.photos);
  const auto count = static_cast<qint64>(group.photos.size());
  const QString title = count < 2 ? QStringLiteral("将这张照片移到回收站？")
                                  : QStringLiteral("将这一组的 %1 张照片移到回收站？").arg(count);
  publish(pendingTrash_,
          std::optional<CullTrashIntent>(
              CullTrashIntent{QUuid::createUuid(), title, trashMessage(count, paths.size()), paths, count, 1}),
          &NativeCullStore::pendingTrashChanged);
}

void NativeCullStore::cancelTrash() { publish(pendingTrash_, std::nullopt, &NativeCullStore::pendingTrashChanged); }

void NativeCullStore::confirmTrash() {
  if (!pendingTrash_ || isTrashing_) return;
  CullTrashIntent intent = std::move(*pendingTrash_);
  publish(pendingTrash_, std::nullopt, &NativeCullStore::pendingTrashChanged);
  performTrash(std::move(intent));
}

void NativeCullStore::repairAfterTrash(CullSession session, const std::optional<QString>& groupId,
                                       std::optional<qsizetype> index, const std::optional<QString>& photoPath) {
  // The reply's copy predates the decisions still queued or on their way to the service;
  // those made here are the newest.
  if (current_) {
    std::unordered_map<QString, const CullPhoto*> local;
    for (const CullGroup& group : current_->groups) {
      for (const CullPhoto& photo : group.photos) local.emplace(photo.path, &photo);
    }
    for (CullGroup& group : session.groups) {
      for (CullPhoto& photo : group.photos) {
        const auto it = local.find(photo.path);
        if (it == local.end()) continue;
        photo.flag = it->second->flag;
        photo.rating = it->second->rating;
        photo.color = it->second->color;
      }
    }
    session.summary = CullSummary::counted(session.groups);
  }
  publish(current_, std::optional<CullSession>(std::move(session)), &NativeCullStore::currentChanged);
  const std::vector<CullGroup>& groups = current_->groups;
  if (groups.empty()) {
    // Nothing left to select (the service keeps no session without photos, but a reply may
    // still come without groups).
    publish(selectedGroupID_, std::nullopt, &NativeCullStore::selectedGroupIDChanged);
    publish(currentPhotoPath_, std::nullopt, &NativeCullStore::currentPhotoPathChanged);
    setMode(CullViewMode::grid);
    return;
  }
  const CullGroup* group = nullptr;
  if (groupId) {
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const CullGroup& g) { return g.id == *groupId; });
    if (it != groups.end()) group = &*it;
  }
  if (!group) {
    const qsizetype at = std::min<qsizetype>(index.value_or(0), static_cast<qsizetype>(groups.size()) - 1);
    group = &groups[static_cast<size_t>(std::max<qsizetype>(at, 0))];
  }
  publish(selectedGroupID_, std::optional<QString>(group->id), &NativeCullStore::selectedGroupIDChanged);
  std::optional<QString> path;
  if (photoPath && group->photo(*photoPath)) {
    path = photoPath;
  } else if (!group->bestPath.isEmpty()) {
    path = group->bestPath;
  } else if (!group->photos.empty()) {
    path = group->photos.front().path;
  }
  const bool single = group->photos.size() < 2;
  publish(currentPhotoPath_, std::move(path), &NativeCullStore::currentPhotoPathChanged);
  if (mode_ == CullViewMode::compare && single) setMode(CullViewMode::loupe);
}

QCoro::Task<> NativeCullStore::performTrash(CullTrashIntent intent) {
  QPointer<NativeCullStore> self(this);
  if (!current_ || intent.paths.isEmpty()) co_return;
  const QString sessionId = current_->id;
  const std::optional<qsizetype> index = currentGroupIndex();
  const std::optional<QString> photoPath = currentPhotoPath_;
  const std::optional<QString> groupId = selectedGroupID_;
  const auto photosBefore = static_cast<qint64>(allPhotos().size());

  publish(isTrashing_, true, &NativeCullStore::isTrashingChanged);
  const QJsonObject body = json::Codec<CullTrashPayload>::encode({intent.paths}, json::Keys::Wire).toObject();
  const cullrequest::Request request{"POST", sessionURL(sessionId, QStringLiteral("/trash")), body, kTrashTimeout};
  const HttpReply reply = co_await cullrequest::send(request);
  if (!self) co_return;
  auto outcome = cullrequest::interpret<CullTrashResult>(reply);
  if (!outcome.ok()) {
    showFeedback(CullFeedback::Kind::error, QStringLiteral("移到回收站失败：") + cullrequest::friendly(outcome.error));
    // The service may have moved the files although no good answer came (a time-out on a
    // slow volume): the session is read again, so no photo that is already in the Trash
    // stays on screen.
    if (current_ && current_->id == sessionId) {
      co_await waitForSaves();
      if (!self) co_return;
    }
    if (current_ && current_->id == sessionId) {
      const cullrequest::Request reload{"GET", sessionURL(sessionId), std::nullopt, kLoadTimeout};
      const HttpReply again = co_await cullrequest::send(reload);
      if (!self) co_return;
      auto session = cullrequest::interpret<CullSession>(again);
      if (session.ok() && current_ && current_->id == sessionId) {
        qint64 photosAfter = 0;
        for (const CullGroup& g : session.value->groups) photosAfter += static_cast<qint64>(g.photos.size());
        repairAfterTrash(std::move(*session.value), groupId, index, photoPath);
        if (photosAfter < photosBefore) {
          undoStack_.clear();
          redoStack_.clear();
        }
      } else if (!session.ok() && session.error.kind == CullError::Kind::http && session.error.status == 404 &&
                 current_ && current_->id == sessionId) {
        closeSession();  // emptied and gone
      }
    }
    publish(isTrashing_, false, &NativeCullStore::isTrashingChanged);
    co_return;
  }

  CullTrashResult& result = *outcome.value;
  const bool stillOpen = current_ && current_->id == sessionId;
  if (!result.session) {
    if (stillOpen) {
      closeSession();
    } else {
      loadOverview();
    }
  } else if (stillOpen) {
    repairAfterTrash(std::move(*result.session), groupId, index, photoPath);
    undoStack_.clear();
    redoStack_.clear();
    setHandoffReport(std::nullopt);
  }
  if (!result.failedFiles.empty()) {
    const GalleryTrashFailure& first = result.failedFiles.front();
    const QString detail = QFileInfo(first.path).fileName() + QStringLiteral("：") + first.error;
    if (result.removedPhotos < 1) {
      showFeedback(CullFeedback::Kind::error, QStringLiteral("移到回收站失败：") + detail);
    } else {
      showFeedback(
          CullFeedback::Kind::warning,
          QStringLiteral("已移走 %1 张，%2 个文件失败。").arg(result.removedPhotos).arg(result.failedFiles.size()) +
              detail);
    }
  } else if (result.session) {
    showFeedback(CullFeedback::Kind::success,
                 QStringLiteral("已移到回收站：%1 张 · %2 个文件").arg(result.removedPhotos).arg(result.trashedCount));
  } else {
    showFeedback(CullFeedback::Kind::success, QStringLiteral("已移到回收站：%1 张 · %2 个文件，会话已清空")
                                                  .arg(result.removedPhotos)
                                                  .arg(result.trashedCount));
  }
  publish(isTrashing_, false, &NativeCullStore::isTrashingChanged);
}
