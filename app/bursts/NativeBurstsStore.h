#pragma once

#include "BurstSequenceGroup.h"
#include "BurstWireAnswers.h"

#include "core/Clock.h"
#include "core/Handoff.h"
#include "core/ServiceHttp.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// The bursts workspace's one store: the burst groups shown (the whole library, one analysed
// folder or a handed-in set), one kept set per group, and the move of a group's unkept frames
// to the Trash with undo of the last move. Main thread only. Overlapping work is refused,
// never queued; failures reach the user as a toast or as errorMessage, never as a throw.
//
// Every load takes a new scope generation; an answer of an older generation is dropped, so a
// library load and a hand-off resolution that overlap cannot mix their scopes, and the Trash
// applies its answer to the group by id, whatever happened to the list meanwhile.
class NativeBurstsStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
  Q_PROPERTY(bool isCleaning READ isCleaning NOTIFY stateChanged)
  Q_PROPERTY(QString toastMessage READ toastText NOTIFY toastChanged)

 public:
  using Callback = std::function<void()>;
  static constexpr int kDefaultThumbnailSize = 280;
  static constexpr std::chrono::seconds kToastLifetime{5};

  explicit NativeBurstsStore(QUrl baseUrl, Clock& clock = Clock::system(), QObject* parent = nullptr);

  // Observable state.
  const std::vector<BurstSequenceGroup>& groups() const { return groups_; }
  bool isLoading() const { return isLoading_; }
  bool isCleaning() const { return isCleaning_; }
  const std::optional<QString>& activeFolderPath() const { return activeFolderPath_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  const std::optional<QString>& toastMessage() const { return toastMessage_; }
  QString toastText() const { return toastMessage_.value_or(QString()); }
  const std::optional<QString>& lastTrashBatchID() const { return lastTrashBatchID_; }
  const QHash<QString, QSet<QString>>& keptPathsByGroup() const { return keptPathsByGroup_; }
  const std::optional<qint64>& cachedRevision() const { return cachedRevision_; }
  qint64 liveDBRevision() const { return liveDBRevision_; }
  bool isValidatingCache() const { return isValidatingCache_; }
  const std::optional<HandoffToken>& activeHandoffToken() const { return activeHandoffToken_; }
  qint64 handoffAcceptedCount() const { return handoffAcceptedCount_; }
  const QString& handoffExcludedSummary() const { return handoffExcludedSummary_; }
  bool isResolvingHandoff() const { return isResolvingHandoff_; }

  const QUrl& baseUrl() const { return baseUrl_; }
  quint64 groupsRevision() const { return groupsRevision_; }
  qint64 totalFrameCount() const { return totalFrameCount_; }
  bool hasLoadedOnce() const { return hasLoadedOnce_; }
  // While the service still measures the library's frames: how far it is, as the page says it.
  std::optional<QString> measuringText() const;
  bool isShowingStaleCache() const;
  const BurstSequenceGroup* group(const QString& id) const;

  QUrl thumbnailURL(const QString& path, int size = kDefaultThumbnailSize);

  // Loading.
  void loadIfNeeded(Callback onIndexUpdated = {});
  QCoro::Task<> loadLibraryBursts(bool forceRefresh, Callback onIndexUpdated = {});
  void invalidateForIndexChange();
  // The library's index changed. In front the library's bursts are read again now (forced);
  // a folder or hand-off scope on screen stays, as a library load would end it, and is only
  // marked stale. Behind, a change that touches the bursts makes the next visit reload.
  void indexChanged(bool inFront, bool touchesBursts, Callback onIndexUpdated = {});

  // Kept sets.
  QSet<QString> keptPaths(const BurstSequenceGroup& group) const;
  void setKeptPaths(const QSet<QString>& paths, const QString& groupID);
  void toggleKeep(const QString& groupID, const QString& filePath);
  void keepOnlyRecommended(const BurstSequenceGroup& group);
  void keepAll(const BurstSequenceGroup& group);
  void clearKeep(const BurstSequenceGroup& group);
  bool hasCustomKeptEdits() const;
  static QSet<QString> defaultKeptPaths(const BurstSequenceGroup& group);

  // Scopes, Trash and restore.
  QCoro::Task<> loadHandoffScope(HandoffToken token);
  void clearHandoffScope(bool reloadIfNeeded);
  QCoro::Task<> analyzeFolder(QString folderPath);
  QCoro::Task<> trashUnselected(BurstSequenceGroup group, Callback onSuccess = {});
  QCoro::Task<> undoLastTrash(Callback onSuccess = {});
  void showToast(const QString& message);
  void revealInFileManager(const QString& path);

  // How a file is shown in the file manager; tests replace it.
  std::function<void(const QString&)> revealer;

 signals:
  void groupsChanged();
  void keptPathsChanged();
  void stateChanged();
  void toastChanged();

 private:
  // `provisional`: the service still measures these frames, so their recommendations may
  // change at the next read.
  void applyGroups(const std::vector<std::vector<BurstFrameItem>>& raw, bool provisional = false);
  void assignGroups(std::vector<BurstSequenceGroup> groups);
  void setLoading(bool loading);
  quint64 beginScope();
  bool isCurrent(quint64 scope) const { return scope == scopeGeneration_; }
  static QString failureText(const HttpReply& reply, const QString& decodeError);

  QUrl baseUrl_;
  Clock& clock_;
  std::vector<BurstSequenceGroup> groups_;
  bool isLoading_ = false;
  bool isCleaning_ = false;
  std::optional<QString> activeFolderPath_;
  std::optional<QString> errorMessage_;
  std::optional<QString> toastMessage_;
  std::optional<QString> lastTrashBatchID_;
  QHash<QString, QSet<QString>> keptPathsByGroup_;
  std::optional<qint64> cachedRevision_;
  qint64 liveDBRevision_ = 0;
  bool isValidatingCache_ = false;
  std::optional<HandoffToken> activeHandoffToken_;
  qint64 handoffAcceptedCount_ = 0;
  QString handoffExcludedSummary_;
  bool isResolvingHandoff_ = false;

  quint64 groupsRevision_ = 0;
  qint64 totalFrameCount_ = 0;
  bool hasLoadedOnce_ = false;
  std::optional<BurstMeasuringProgress> measuring_;
  bool provisionalPicks_ = false;  // the groups shown came from an answer still being measured
  QHash<QString, QUrl> thumbURLCache_;
  quint64 toastGeneration_ = 0;
  quint64 scopeGeneration_ = 0;
};
