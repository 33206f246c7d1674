#pragma once

#include "applephotos/ApplePhotoGroup.h"
#include "applephotos/ApplePhotoImportBlockReason.h"
#include "applephotos/ApplePhotoImportJournal.h"
#include "applephotos/ApplePhotoImportPreflight.h"
#include "applephotos/ApplePhotoItem.h"
#include "applephotos/ApplePhotosPage.h"
#include "applephotos/ApplePhotosStatus.h"
#include "applephotos/PhotoLibraryIndexer.h"

#include "core/Handoff.h"
#include "core/ServiceHttp.h"

#include "photolib/AuthorizationStatus.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class ApplePhotoImportCoordinator;

// The Photos-gap workspace's store: the local photos the core service finds missing from the
// system photo library, paged (120 a request) and in full (500 a request) for grouping by
// month and folder, the RAW switch, the library scan that writes the index file the service
// compares with, and the import journal's recovery. Main thread only; every reply of an older
// list generation is dropped.
class NativeApplePhotosStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(bool skipsRAW READ skipsRAW WRITE setSkipsRAW NOTIFY changed)
  Q_PROPERTY(bool isScanning READ isScanning NOTIFY changed)
  Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY changed)

 public:
  static constexpr int kPageSize = 120;
  static constexpr int kAllPageSize = 500;
  static constexpr int kPublishedGroups = 12;
  static inline const QString kSkipsRAWKey = QStringLiteral("OrvaneApplePhotosSkipsRAW");

  NativeApplePhotosStore(QUrl baseUrl, PhotoLibraryIndexer indexer, std::shared_ptr<ApplePhotoImportCoordinator> coordinator,
                         QObject* parent = nullptr);
  ~NativeApplePhotosStore() override;
  // Over the program's library, index file and journal.
  static NativeApplePhotosStore* forProgram(QUrl baseUrl, QObject* parent = nullptr);

  const QUrl& baseUrl() const { return baseUrl_; }

  // Lists.
  const std::vector<ApplePhotoItem>& items() const { return items_; }
  const std::vector<ApplePhotoItem>& allItems() const { return allItems_; }
  const std::vector<ApplePhotoItem>& visibleItems() const;
  const std::vector<ApplePhotoGroup>& monthGroups() const { return monthGroups_; }
  const std::vector<ApplePhotoGroup>& folderGroups() const { return folderGroups_; }
  const ApplePhotoGroup* group(const QString& id, ApplePhotoGroupMode mode) const;
  qint64 monthCount() const { return monthCount_; }
  qint64 folderCount() const { return folderCount_; }
  quint64 gridRevision() const { return gridRevision_; }

  // Counters of the comparison.
  qint64 total() const { return total_; }
  qint64 localCount() const { return localCount_; }
  qint64 assetCount() const { return assetCount_; }
  const QString& indexedAt() const { return indexedAt_; }
  qint64 matchedCount() const { return matchedCount_; }
  qint64 skippedLibrary() const { return skippedLibrary_; }
  bool ready() const { return ready_; }
  photolib::AuthorizationStatus authStatus() const { return authStatus_; }

  // Activity.
  bool isLoading() const { return isLoading_; }
  bool isLoadingMore() const { return isLoadingMore_; }
  bool isScanning() const { return isScanning_; }
  qint64 scanCount() const { return scanCount_; }
  bool isAnalyzingAll() const { return isAnalyzingAll_; }
  qint64 analysisProgress() const { return analysisProgress_; }
  bool isImporting() const { return isImporting_; }
  bool isPreparingPreflight() const { return isPreparingPreflight_; }
  qint64 importTotal() const { return importTotal_; }
  qint64 importedCount() const { return importedCount_; }
  qint64 importProcessedCount() const { return importProcessedCount_; }
  qint64 importFailedCount() const { return importFailedCount_; }
  const QString& importLabel() const { return importLabel_; }
  bool importCancelRequested() const { return importCancelRequested_; }
  // A checked request waiting for the user's word; the page shows the preflight sheet for it.
  const std::optional<ApplePhotoImportPreflight>& pendingPreflight() const { return pendingPreflight_; }
  void clearPendingPreflight();

  // The import journal as recovery and scans leave it.
  const std::optional<ApplePhotoImportJournal>& lastImportJournal() const { return lastImportJournal_; }
  const std::optional<ApplePhotoImportBlockReason>& importBlockReason() const { return importBlockReason_; }
  bool showImportReportBanner() const { return showImportReportBanner_; }
  void dismissImportReport();

  bool skipsRAW() const { return skipsRAW_; }
  void setSkipsRAW(bool skips);
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  const std::optional<QString>& notice() const { return notice_; }

  // Derived values.
  bool hasMore() const;
  std::optional<qint64> allImportCount() const;
  qint64 importCount(const std::vector<ApplePhotoItem>& items) const;
  qint64 importCount(const ApplePhotoGroup& group) const;
  bool permissionGranted() const { return photolib::isGranted(authStatus_); }
  bool permissionDenied() const;
  bool canStartImport() const;
  bool willImportAll() const { return importTotal_ > 0; }
  int matchedPercent() const;
  QString statusText() const;
  QString subtitle() const;

  // The scope of a set handed from another workspace: the photos of it the library lacks.
  const std::optional<HandoffToken>& activeHandoffToken() const { return activeHandoffToken_; }
  const std::optional<std::vector<ApplePhotoItem>>& handoffScopedItems() const { return handoffScopedItems_; }
  qint64 handoffAcceptedCount() const { return handoffAcceptedCount_; }
  const QString& handoffExcludedSummary() const { return handoffExcludedSummary_; }
  bool isResolvingHandoff() const { return isResolvingHandoff_; }
  QCoro::Task<> loadHandoffScope(HandoffToken token);
  void clearHandoffScope();

  // Loading.
  void loadInitialIfNeeded();
  void refreshAll();
  void loadMore();
  QCoro::Task<> refreshStatusAndList(bool force);
  QCoro::Task<> loadMissing(bool reset, bool force);
  void loadAllForGroups();
  QCoro::Task<> loadAllMissing();

  // The library scan: the index file written from the system photo library, the journal
  // reconciled with it, the list loaded again.
  void scanPhotoLibraryTask();
  // The same, for the places that ask for access first: the scan asks when no one decided.
  void requestAccessAndScan();
  QCoro::Task<> scanPhotoLibrary();
  void recoverImportJournalIfNeeded();
  // The system settings' page where the user grants access to the photo library, whatever
  // the access is now.
  static void openSystemPhotoSettings();
  QCoro::Task<> recoverImportJournal();

  // Imports into the system photo library. Every entry point does nothing while
  // canStartImport() is false. Small clean requests (49 photos or fewer, none missing or
  // unreadable, room enough) run at once; the others wait in pendingPreflight().
  QCoro::Task<> importItems(std::vector<ApplePhotoItem> items, QString label = QStringLiteral("选中照片"));
  QCoro::Task<> importGroup(ApplePhotoGroup group);
  QCoro::Task<> importAllMissing();
  QCoro::Task<> requestImport(std::vector<ApplePhotoItem> items, QString label);
  void confirmPendingPreflight();
  QCoro::Task<> retryFailedImports();
  QCoro::Task<> flushPendingIndex();
  // Stops the run after its current batch.
  void cancelImport();
  // Shows a file in the file manager; the notice says so when none could show it.
  void reveal(const QString& path);
  void reveal(const ApplePhotoItem& item) { reveal(item.filePath); }

 signals:
  void changed();

 private:
  void apply(const ApplePhotosStatus& status);
  void rebuildGroups();
  void replaceAllItems(std::vector<ApplePhotoItem> items);
  // Reads the status and applies it; the failure's text, or none.
  QCoro::Task<std::optional<QString>> readStatus();
  QCoro::Task<JsonReply<ApplePhotosPage>> fetchMissing(int limit, qint64 offset, bool force);
  static QString failureText(const HttpReply& reply);
  static std::vector<ApplePhotoItem> withoutRAW(const std::vector<ApplePhotoItem>& items);
  QCoro::Task<> executeImport(std::vector<ApplePhotoImportCandidate> candidates, QString label,
                              std::optional<ApplePhotoImportJournal> priorJournal);
  void applyCommittedBatch(const std::vector<ApplePhotoImportCandidate>& committed, const ApplePhotoImportProgress& progress);

  QUrl baseUrl_;
  PhotoLibraryIndexer indexer_;
  std::shared_ptr<ApplePhotoImportCoordinator> coordinator_;

  bool didLoad_ = false;
  qint64 pageOffset_ = 0;
  quint64 listGeneration_ = 0;
  std::vector<ApplePhotoItem> loadedWithoutRAW_;
  std::vector<ApplePhotoItem> allWithoutRAW_;
  std::optional<qint64> missingRawCount_;
  std::vector<ApplePhotoGroup> allMonthGroups_;
  std::vector<ApplePhotoGroup> allFolderGroups_;
  quint64 gridRevision_ = 0;

  std::vector<ApplePhotoItem> items_;
  std::vector<ApplePhotoItem> allItems_;
  std::vector<ApplePhotoGroup> monthGroups_;
  std::vector<ApplePhotoGroup> folderGroups_;
  qint64 monthCount_ = 0;
  qint64 folderCount_ = 0;
  qint64 total_ = 0;
  qint64 localCount_ = 0;
  qint64 assetCount_ = 0;
  QString indexedAt_;
  qint64 matchedCount_ = 0;
  qint64 skippedLibrary_ = 0;
  bool ready_ = false;
  photolib::AuthorizationStatus authStatus_ = photolib::AuthorizationStatus::NotDetermined;
  bool isLoading_ = false;
  bool isLoadingMore_ = false;
  bool isScanning_ = false;
  qint64 scanCount_ = 0;
  bool isAnalyzingAll_ = false;
  qint64 analysisProgress_ = 0;
  bool isPreparingPreflight_ = false;
  bool isImporting_ = false;
  qint64 importTotal_ = 0;
  qint64 importedCount_ = 0;
  qint64 importProcessedCount_ = 0;
  qint64 importFailedCount_ = 0;
  QString importLabel_;
  bool importCancelRequested_ = false;
  std::optional<ApplePhotoImportPreflight> pendingPreflight_;
  std::optional<ApplePhotoImportJournal> lastImportJournal_;
  std::optional<ApplePhotoImportBlockReason> importBlockReason_;
  bool showImportReportBanner_ = false;
  bool skipsRAW_ = false;
  std::optional<QString> errorMessage_;
  std::optional<QString> notice_;
  std::optional<HandoffToken> activeHandoffToken_;
  std::optional<std::vector<ApplePhotoItem>> handoffScopedItems_;
  qint64 handoffAcceptedCount_ = 0;
  QString handoffExcludedSummary_;
  bool isResolvingHandoff_ = false;
  quint64 handoffGeneration_ = 0;
};
