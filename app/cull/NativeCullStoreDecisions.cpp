// Navigation, decisions, their save queue, and undo and redo.
#include "CullDecision.h"
#include "NativeCullStore.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

// ---- Navigation ----

void NativeCullStore::openGroup(const CullGroup& group) {
  publish(selectedGroupID_, std::optional<QString>(group.id), &NativeCullStore::selectedGroupIDChanged);
  std::optional<QString> path;
  if (!group.bestPath.isEmpty()) {
    path = group.bestPath;
  } else if (!group.photos.empty()) {
    path = group.photos.front().path;
  }
  publish(currentPhotoPath_, std::move(path), &NativeCullStore::currentPhotoPathChanged);
  setMode(CullViewMode::loupe);
}

void NativeCullStore::selectPhoto(const CullPhoto& photo) {
  publish(currentPhotoPath_, std::optional<QString>(photo.path), &NativeCullStore::currentPhotoPathChanged);
}

void NativeCullStore::focusPhotoInSession(const CullPhoto& photo) {
  if (current_) {
    for (const CullGroup& group : current_->groups) {
      if (group.photo(photo.path)) {
        publish(selectedGroupID_, std::optional<QString>(group.id), &NativeCullStore::selectedGroupIDChanged);
        break;
      }
    }
  }
  publish(currentPhotoPath_, std::optional<QString>(photo.path), &NativeCullStore::currentPhotoPathChanged);
  if (current_) setMode(CullViewMode::loupe);
}

void NativeCullStore::stepPhoto(int step) {
  const auto index = currentGroupIndex();
  if (!current_ || !index) return;
  const std::vector<CullGroup>& groups = current_->groups;
  const CullGroup& group = groups[static_cast<size_t>(*index)];
  qsizetype at = 0;
  if (const CullPhoto* photo = currentPhoto()) {
    for (size_t i = 0; i < group.photos.size(); ++i) {
      if (group.photos[i].path == photo->path) {
        at = static_cast<qsizetype>(i);
        break;
      }
    }
  }
  const qsizetype target = at + step;
  if (target >= 0 && target < static_cast<qsizetype>(group.photos.size())) {
    publish(currentPhotoPath_, std::optional<QString>(group.photos[static_cast<size_t>(target)].path),
            &NativeCullStore::currentPhotoPathChanged);
    return;
  }
  // Leaving the group moves one group on, however large the step.
  const bool forwards = step > 0;
  const qsizetype next = *index + (forwards ? 1 : -1);
  if (next < 0 || next >= static_cast<qsizetype>(groups.size())) return;
  const CullGroup& neighbour = groups[static_cast<size_t>(next)];
  publish(selectedGroupID_, std::optional<QString>(neighbour.id), &NativeCullStore::selectedGroupIDChanged);
  std::optional<QString> path;
  if (!neighbour.photos.empty()) path = forwards ? neighbour.photos.front().path : neighbour.photos.back().path;
  publish(currentPhotoPath_, std::move(path), &NativeCullStore::currentPhotoPathChanged);
  setMode(CullViewMode::loupe);
}

void NativeCullStore::stepGroup(int step) {
  const auto index = currentGroupIndex();
  if (!current_ || !index) return;
  const qsizetype target = *index + step;
  if (target < 0 || target >= static_cast<qsizetype>(current_->groups.size())) return;
  openGroup(current_->groups[static_cast<size_t>(target)]);
}

void NativeCullStore::toggleCompare() {
  const CullGroup* group = currentGroup();
  if (!group) return;
  if (group->count <= 1) {
    showFeedback(CullFeedback::Kind::info, QStringLiteral("这一组只有一张，不需要对比"));
    return;
  }
  setMode(mode_ == CullViewMode::compare ? CullViewMode::loupe : CullViewMode::compare);
}

void NativeCullStore::selectPath(const QString& path) {
  if (!current_) return;
  for (const CullGroup& group : current_->groups) {
    if (group.photo(path)) {
      publish(selectedGroupID_, std::optional<QString>(group.id), &NativeCullStore::selectedGroupIDChanged);
      publish(currentPhotoPath_, std::optional<QString>(path), &NativeCullStore::currentPhotoPathChanged);
      return;
    }
  }
}

// ---- Decisions ----

QString NativeCullStore::flagLabel(const QString& flag) {
  if (flag == QLatin1String("pick")) return QStringLiteral("保留");
  if (flag == QLatin1String("reject")) return QStringLiteral("淘汰");
  return QStringLiteral("取消标记");
}

QString NativeCullStore::ratingLabel(qint64 rating) {
  return rating == 0 ? QStringLiteral("清除评分") : QStringLiteral("%1 星").arg(rating);
}

QString NativeCullStore::colorLabel(const QString& color) {
  static const std::pair<const char*, const char*> kLabels[] = {{"", "清除颜色"},       {"red", "红色标签"},
                                                                {"yellow", "黄色标签"}, {"green", "绿色标签"},
                                                                {"blue", "蓝色标签"},   {"purple", "紫色标签"}};
  for (const auto& [name, label] : kLabels) {
    if (color == QLatin1String(name)) return QString::fromUtf8(label);
  }
  return QStringLiteral("颜色");
}

void NativeCullStore::setFlag(const QString& flag) {
  const CullPhoto* photo = currentPhoto();
  if (!photo) return;
  const CullPhoto p = *photo;
  applyDecision(p.path, flag, p.rating, p.color, flagLabel(flag));
}

void NativeCullStore::setRating(qint64 rating) {
  const CullPhoto* photo = currentPhoto();
  if (!photo) return;
  const CullPhoto p = *photo;
  applyDecision(p.path, p.flag, rating, p.color, ratingLabel(rating));
}

void NativeCullStore::setColor(const QString& color) {
  const CullPhoto* photo = currentPhoto();
  if (!photo) return;
  const CullPhoto p = *photo;
  applyDecision(p.path, p.flag, p.rating, color, colorLabel(color));
}

void NativeCullStore::applyDecision(const QString& path, const QString& flag, qint64 rating, const QString& color,
                                    const QString& label) {
  if (!current_) return;
  const CullPhoto* photo = nullptr;
  for (const CullGroup& group : current_->groups) {
    if ((photo = group.photo(path))) break;
  }
  if (!photo) return;
  const CullDecision before{photo->flag, photo->rating, photo->color, std::nullopt};
  const CullDecision after{flag, rating, color, std::nullopt};
  if (before == after) return;
  const QString fileName = photo->fileName;
  applyLocalDecision(path, flag, rating, color);

  undoStack_.push_back({path, before, after, label});
  if (undoStack_.size() > kUndoLimit) undoStack_.erase(undoStack_.begin());
  redoStack_.clear();
  enqueuePersist(path, flag, rating, color);
  showFeedback(CullFeedback::Kind::info, label + QStringLiteral("：") + fileName);
}

bool NativeCullStore::applyLocalDecision(const QString& path, const QString& flag, qint64 rating,
                                         const QString& color) {
  if (!current_) return false;
  CullSession copy = *current_;
  for (CullGroup& group : copy.groups) {
    for (CullPhoto& photo : group.photos) {
      if (photo.path != path) continue;
      photo.flag = flag;
      photo.rating = rating;
      photo.color = color;
      copy.summary = CullSummary::counted(copy.groups);
      publish(current_, std::optional<CullSession>(std::move(copy)), &NativeCullStore::currentChanged);
      return true;
    }
  }
  return false;
}

// ---- Undo and redo ----

void NativeCullStore::undo() {
  if (undoStack_.empty()) return;
  CullUndoRecord record = std::move(undoStack_.back());
  undoStack_.pop_back();
  replay(record, record.before, QStringLiteral("已撤销："));
  redoStack_.push_back(std::move(record));
}

void NativeCullStore::redo() {
  if (redoStack_.empty()) return;
  CullUndoRecord record = std::move(redoStack_.back());
  redoStack_.pop_back();
  replay(record, record.after, QStringLiteral("已恢复："));
  undoStack_.push_back(std::move(record));
}

void NativeCullStore::replay(const CullUndoRecord& record, const CullDecision& decision, const QString& toast) {
  applyLocalDecision(record.path, decision.flag, decision.rating, decision.color);
  enqueuePersist(record.path, decision.flag, decision.rating, decision.color);
  selectPath(record.path);
  showFeedback(CullFeedback::Kind::info, toast + record.actionLabel);
}

// ---- The save queue ----

void NativeCullStore::enqueuePersist(const QString& path, const QString& flag, qint64 rating, const QString& color) {
  // The session is taken now: a save queued before the user opened another session still
  // belongs to the one the decision was made in.
  if (!current_) return;
  saveQueue_.push_back({current_->id, path, flag, rating, color});
  if (!saving_) drainSaves();
}

QCoro::Task<> NativeCullStore::drainSaves() {
  QPointer<NativeCullStore> self(this);
  saving_ = true;
  while (self && !saveQueue_.empty()) {
    PendingSave next = std::move(saveQueue_.front());
    saveQueue_.pop_front();
    co_await persistDecision(std::move(next));
  }
  if (!self) co_return;
  saving_ = false;
  emit savesDrained();
}

QCoro::Task<> NativeCullStore::persistDecision(PendingSave save) {
  QPointer<NativeCullStore> self(this);
  const QJsonObject body{{"path", save.path}, {"flag", save.flag}, {"rating", save.rating}, {"color", save.color}};
  const cullrequest::Request request{"PATCH", sessionURL(save.sessionId, QStringLiteral("/decision")), body,
                                     kDecisionTimeout};
  const HttpReply reply = co_await cullrequest::send(request);
  if (!self) co_return;
  const auto outcome = cullrequest::interpret<CullDecisionResponse>(reply);
  // A save for a session the user has left (maybe deleted) fails quietly: nothing on
  // screen belongs to it any more.
  if (outcome.ok() || !current_ || current_->id != save.sessionId) co_return;
  failWith(outcome.error);
  showFeedback(CullFeedback::Kind::error, QStringLiteral("这次修改没有保存成功"));
}

QCoro::Task<> NativeCullStore::waitForSaves() {
  QPointer<NativeCullStore> self(this);
  while (self && isSaving()) co_await qCoro(this, &NativeCullStore::savesDrained);
}
