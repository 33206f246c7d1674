#pragma once

#include "CullApp.h"
#include "CullFeedback.h"
#include "CullHandoffReport.h"
#include "CullOverview.h"
#include "CullPreview.h"
#include "CullRequest.h"
#include "CullSession.h"
#include "CullTrashIntent.h"
#include "CullUndoRecord.h"
#include "CullViewMode.h"

#include <QStringList>

#include "core/Clock.h"
#include "core/ServiceHttp.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <deque>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// The state of the cull workspace: the overview of sessions and suggested folders, the
// folder preview, the open session with its selection and view mode, the busy flags of the
// long requests, the toast, the editing applications and the Trash confirmation. The views
// read it and call its operations; no operation throws, a failed request leaves a friendly
// text in errorMessage or a toast. Decisions apply locally at once and are saved in order
// behind them. Every assignment to a published property emits its change signal. Lives on
// the main thread.
//
// Requests that open a session (create, load) or fill the preview carry a generation: the
// reply of an older click is dropped, so the last click wins, not the last reply.
class NativeCullStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(std::vector<CullSessionSummary> sessions READ sessions NOTIFY sessionsChanged)
  Q_PROPERTY(std::vector<CullFolderSuggestion> suggestedFolders READ suggestedFolders NOTIFY suggestedFoldersChanged)
  Q_PROPERTY(bool overviewLoading READ overviewLoading NOTIFY overviewLoadingChanged)
  Q_PROPERTY(std::optional<CullPreview> preview READ preview NOTIFY previewChanged)
  Q_PROPERTY(bool previewLoading READ previewLoading NOTIFY previewLoadingChanged)
  Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)
  Q_PROPERTY(std::optional<CullSession> current READ current NOTIFY currentChanged)
  Q_PROPERTY(bool loadingSession READ loadingSession NOTIFY loadingSessionChanged)
  Q_PROPERTY(std::optional<QString> selectedGroupID READ selectedGroupID NOTIFY selectedGroupIDChanged)
  Q_PROPERTY(std::optional<QString> currentPhotoPath READ currentPhotoPath NOTIFY currentPhotoPathChanged)
  Q_PROPERTY(CullViewMode mode READ mode WRITE setMode NOTIFY modeChanged)
  Q_PROPERTY(CullGroupFilter groupFilter READ groupFilter WRITE setGroupFilter NOTIFY groupFilterChanged)
  Q_PROPERTY(bool isAnalyzing READ isAnalyzing NOTIFY isAnalyzingChanged)
  Q_PROPERTY(bool isHandingOff READ isHandingOff NOTIFY isHandingOffChanged)
  Q_PROPERTY(std::optional<CullHandoffReport> handoffReport READ handoffReport WRITE setHandoffReport NOTIFY
                 handoffReportChanged)
  Q_PROPERTY(bool showZoom READ showZoom WRITE setShowZoom NOTIFY showZoomChanged)
  Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
  Q_PROPERTY(std::optional<CullFeedback> feedback READ feedback NOTIFY feedbackChanged)
  Q_PROPERTY(std::vector<CullApp> apps READ apps NOTIFY appsChanged)
  Q_PROPERTY(std::optional<CullTrashIntent> pendingTrash READ pendingTrash NOTIFY pendingTrashChanged)
  Q_PROPERTY(bool isTrashing READ isTrashing NOTIFY isTrashingChanged)

 public:
  // Timeouts of the session requests (idle timeouts, as the service may stream its reply).
  static constexpr ServiceHttp::Timeout kOverviewTimeout{20000};
  static constexpr ServiceHttp::Timeout kAppsTimeout{60000};
  static constexpr ServiceHttp::Timeout kPreviewTimeout{30000};
  static constexpr ServiceHttp::Timeout kCreateTimeout{40000};
  static constexpr ServiceHttp::Timeout kLoadTimeout{30000};
  static constexpr ServiceHttp::Timeout kDeleteTimeout{60000};
  static constexpr ServiceHttp::Timeout kDecisionTimeout{12000};
  static constexpr ServiceHttp::Timeout kTrashTimeout{30000};
  static constexpr ServiceHttp::Timeout kAnalyzeTimeout{180000};
  static constexpr ServiceHttp::Timeout kHandoffTimeout{60000};
  static constexpr ServiceHttp::Timeout kResetTimeout{30000};
  // Undo keeps the newest decisions only.
  static constexpr size_t kUndoLimit = 60;
  static constexpr Clock::Duration kFeedbackLifetime{3200};
  // The most photos a new session takes; the rest is reported as truncated.
  static constexpr qint64 kSessionLimit = 1200;
  static constexpr qint64 kDefaultThumbnailSize = 480;

  explicit NativeCullStore(QUrl baseUrl = ServiceHttp::defaultBaseUrl(), Clock& clock = Clock::system(),
                           QObject* parent = nullptr);

  const QUrl& baseUrl() const { return baseUrl_; }

  const std::vector<CullSessionSummary>& sessions() const { return sessions_; }
  const std::vector<CullFolderSuggestion>& suggestedFolders() const { return suggestedFolders_; }
  bool overviewLoading() const { return overviewLoading_; }
  const std::optional<CullPreview>& preview() const { return preview_; }
  bool previewLoading() const { return previewLoading_; }
  bool creating() const { return creating_; }
  const std::optional<CullSession>& current() const { return current_; }
  bool loadingSession() const { return loadingSession_; }
  const std::optional<QString>& selectedGroupID() const { return selectedGroupID_; }
  const std::optional<QString>& currentPhotoPath() const { return currentPhotoPath_; }
  CullViewMode mode() const { return mode_; }
  CullGroupFilter groupFilter() const { return groupFilter_; }
  bool isAnalyzing() const { return isAnalyzing_; }
  bool isHandingOff() const { return isHandingOff_; }
  const std::optional<CullHandoffReport>& handoffReport() const { return handoffReport_; }
  bool showZoom() const { return showZoom_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  const std::optional<CullFeedback>& feedback() const { return feedback_; }
  const std::vector<CullApp>& apps() const { return apps_; }
  const std::optional<CullTrashIntent>& pendingTrash() const { return pendingTrash_; }
  bool isTrashing() const { return isTrashing_; }
  const std::vector<CullUndoRecord>& undoStack() const { return undoStack_; }
  const std::vector<CullUndoRecord>& redoStack() const { return redoStack_; }
  bool loadedOverview() const { return loadedOverview_; }

  // Written by the workspace views and keys.
  void setMode(CullViewMode mode);
  void setGroupFilter(CullGroupFilter filter);
  void setShowZoom(bool show);
  void setHandoffReport(std::optional<CullHandoffReport> report);

  // Derived from the open session and the selection, afresh on every read. A selection
  // that names nothing of the session falls back to the first group and the best photo.
  const CullGroup* currentGroup() const;
  const CullPhoto* currentPhoto() const;
  // The second photo of the compare view: the best photo, or the first other one when the
  // current photo is the best.
  const CullPhoto* comparePhoto() const;
  std::optional<qsizetype> currentGroupIndex() const;
  std::vector<CullPhoto> allPhotos() const;
  std::vector<CullGroup> filteredGroups() const;
  // Whether a group shows under a filter of the grid.
  static bool passes(const CullGroup& group, CullGroupFilter filter);
  bool canUndo() const { return !undoStack_.empty(); }
  bool canRedo() const { return !redoStack_.empty(); }
  // The preferred editing application: Lightroom Classic, Lightroom, Capture One, then the
  // photo editors of this desktop (darktable, RawTherapee, digiKam); none when none is listed.
  std::optional<CullApp> lightroomApp() const;

  // The service's thumbnail of a file; empty when no address can be formed.
  QUrl thumbnailURL(const QString& path, qint64 size = kDefaultThumbnailSize) const;
  // The full-resolution image of a photo of the open session; empty without a session id.
  QUrl fullPhotoURL(const QString& path) const;

  // Shows a toast and clears it 3.2 s later, unless another has replaced it by then.
  void showFeedback(CullFeedback::Kind kind, const QString& text);

  // Session requests.
  // Loads the overview once; again only after a load failed.
  void loadOverviewIfNeeded();
  QCoro::Task<> loadOverview();
  // The editing applications; any failure empties the list silently.
  QCoro::Task<> loadApps();
  QCoro::Task<> previewFolder(QString path);
  void clearPreview();
  QCoro::Task<> createSession(QString folderPath, QString date, QString name);
  QCoro::Task<> loadSession(QString id);
  // Closes the open session here (the service keeps it) and reloads the overview.
  void closeSession();
  QCoro::Task<> deleteSession(QString id);

  // The first group still unreviewed, else the first group; none without groups.
  static std::optional<CullGroup> preferredStartGroup(const CullSession& session);

  // Navigation. Steps follow the whole session, whatever the group filter shows.
  void openGroup(const CullGroup& group);
  void selectPhoto(const CullPhoto& photo);
  void focusPhotoInSession(const CullPhoto& photo);
  // Within the group, then one group further (never more), without wrapping.
  void stepPhoto(int step);
  void stepGroup(int step);
  void toggleCompare();

  // Decisions on the current photo: applied and recounted at once, recorded for undo and
  // saved behind every earlier save.
  void setFlag(const QString& flag);
  void setRating(qint64 rating);
  void setColor(const QString& color);
  // Undo and redo restore a photo's whole decision and save it again.
  void undo();
  void redo();
  // Whether a decision save is queued or in flight.
  bool isSaving() const { return saving_ || !saveQueue_.empty(); }

  // Trash: a request arms the confirmation; confirming moves the files on the service.
  void requestTrash(const CullPhoto& photo);
  void requestTrash(const CullGroup& group);
  void cancelTrash();
  void confirmTrash();

  // Analysis of the current group, hand-off of the session and reset of its decisions.
  // Each first lets the queued decision saves reach the service.
  QCoro::Task<> analyzeCurrentGroup();
  QCoro::Task<> handoff(bool writeXMP);
  QCoro::Task<> resetSession();
  // Files shown to the user; an editor opens the session folder only when it is an
  // installed application of this desktop.
  void revealCurrentPhoto();
  // Shows one photo's file selected in the file manager.
  void reveal(const CullPhoto& photo);
  // Shows files in the file manager; a toast says so when none could be shown.
  void revealFiles(const QStringList& paths);
  void openSessionFolder();
  void openManifest();
  void openSessionFolder(const CullApp& app);

  // The label a decision is shown and recorded with.
  static QString flagLabel(const QString& flag);
  static QString ratingLabel(qint64 rating);
  static QString colorLabel(const QString& color);
  // Each photo's path, then its RAW path, once each, in order.
  static QStringList uniqueFilePaths(const std::vector<CullPhoto>& photos);
  static QString trashMessage(qint64 photoCount, qint64 fileCount);

 signals:
  void sessionsChanged();
  void suggestedFoldersChanged();
  void overviewLoadingChanged();
  void previewChanged();
  void previewLoadingChanged();
  void creatingChanged();
  void currentChanged();
  void loadingSessionChanged();
  void selectedGroupIDChanged();
  void currentPhotoPathChanged();
  void modeChanged();
  void groupFilterChanged();
  void isAnalyzingChanged();
  void isHandingOffChanged();
  void handoffReportChanged();
  void showZoomChanged();
  void errorMessageChanged();
  void feedbackChanged();
  void appsChanged();
  void pendingTrashChanged();
  void isTrashingChanged();
  // The decision saves have all been sent and answered.
  void savesDrained();

 private:
  // Assigns a published property and tells its observers.
  template <class T, class U>
  void publish(T& field, U&& value, void (NativeCullStore::*changed)()) {
    field = std::forward<U>(value);
    emit(this->*changed)();
  }

  // base + "api/cull/session/" + id + suffix, with the query items.
  QUrl sessionURL(const QString& id, const QString& suffix = {}, const ServiceHttp::Query& query = {}) const;
  void failWith(const CullError& error);
  // Opens a session from the service: current, the start selection, loupe, empty stacks.
  void openSession(CullSession session, const std::optional<CullGroup>& start);
  void selectGroup(const std::optional<CullGroup>& group);
  QCoro::Task<> clearFeedbackLater(QUuid id);

  // One decision save, addressed to the session it was made in.
  struct PendingSave {
    QString sessionId;
    QString path;
    QString flag;
    qint64 rating = 0;
    QString color;
  };
  void applyDecision(const QString& path, const QString& flag, qint64 rating, const QString& color,
                     const QString& label);
  // Writes a decision into the open session and recounts; false when no photo has the path.
  bool applyLocalDecision(const QString& path, const QString& flag, qint64 rating, const QString& color);
  void selectPath(const QString& path);
  // Writes one side of an undo record back, saves it, selects its photo and says so.
  void replay(const CullUndoRecord& record, const CullDecision& decision, const QString& toast);
  void enqueuePersist(const QString& path, const QString& flag, qint64 rating, const QString& color);
  QCoro::Task<> drainSaves();
  QCoro::Task<> persistDecision(PendingSave save);
  QCoro::Task<> waitForSaves();
  QCoro::Task<> performTrash(CullTrashIntent intent);
  // Puts a session from the service in place after a Trash move, keeping the remembered
  // group, its position or the photo where they still exist.
  void repairAfterTrash(CullSession session, const std::optional<QString>& groupId, std::optional<qsizetype> index,
                        const std::optional<QString>& photoPath);

  const QUrl baseUrl_;
  Clock& clock_;

  std::vector<CullSessionSummary> sessions_;
  std::vector<CullFolderSuggestion> suggestedFolders_;
  bool overviewLoading_ = false;
  std::optional<CullPreview> preview_;
  bool previewLoading_ = false;
  bool creating_ = false;
  std::optional<CullSession> current_;
  bool loadingSession_ = false;
  std::optional<QString> selectedGroupID_;
  std::optional<QString> currentPhotoPath_;
  CullViewMode mode_ = CullViewMode::grid;
  CullGroupFilter groupFilter_ = CullGroupFilter::all;
  bool isAnalyzing_ = false;
  bool isHandingOff_ = false;
  std::optional<CullHandoffReport> handoffReport_;
  bool showZoom_ = false;
  std::optional<QString> errorMessage_;
  std::optional<CullFeedback> feedback_;
  std::vector<CullApp> apps_;
  std::optional<CullTrashIntent> pendingTrash_;
  bool isTrashing_ = false;

  std::vector<CullUndoRecord> undoStack_;
  std::vector<CullUndoRecord> redoStack_;
  bool loadedOverview_ = false;

  quint64 overviewGeneration_ = 0;     // the newest overview load
  quint64 previewGeneration_ = 0;      // the newest preview request (or clear)
  quint64 openGeneration_ = 0;         // the newest create, load or close
  int createsInFlight_ = 0;            // creating stays up while any runs
  int loadsInFlight_ = 0;              // loadingSession likewise
  std::deque<PendingSave> saveQueue_;  // decision saves not yet sent, oldest first
  bool saving_ = false;                // a save is in flight
};
