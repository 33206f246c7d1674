/*
 * Holds the state of photo culling: the session list, the open session with its selection, the
 * folder preview and the messages, and fetches it from the service. Changes go through publish()
 * with the matching signal, and the current group and photo are worked out on demand from the
 * stored ids. Requests are coroutines that check after each wait that the store still exists.
 * Overview, preview and session opening each have a generation counter, so a late reply can't
 * overwrite what a newer request decided. Create and load share one counter, which closing also
 * raises.
 */
#include "NativeCullStore.h"

#include <QPointer>

#include <array>

namespace {

// The trailing slash is needed, since sessionURL() appends the encoded id directly.
const QString kSessionPath = QStringLiteral("api/cull/session/");

}  // namespace

NativeCullStore::NativeCullStore(QUrl baseUrl, Clock& clock, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), clock_(clock) {}

void NativeCullStore::setMode(CullViewMode mode) { publish(mode_, mode, &NativeCullStore::modeChanged); }

void NativeCullStore::setGroupFilter(CullGroupFilter filter) {
  publish(groupFilter_, filter, &NativeCullStore::groupFilterChanged);
}

void NativeCullStore::setShowZoom(bool show) { publish(showZoom_, show, &NativeCullStore::showZoomChanged); }

void NativeCullStore::setHandoffReport(std::optional<CullHandoffReport> report) {
  publish(handoffReport_, std::move(report), &NativeCullStore::handoffReportChanged);
}

// ---- Derived selection ----

const CullGroup* NativeCullStore::currentGroup() const {
  // The pointer leads into current_ and is good only until the session is replaced or closed. An
  // id that matches no group falls back to the first group, so a non-empty session has a current
  // group even with nothing selected.
  if (!current_ || current_->groups.empty()) return nullptr;
  if (selectedGroupID_) {
    for (const CullGroup& group : current_->groups) {
      if (group.id == *selectedGroupID_) return &group;
    }
  }
  return &current_->groups.front();
}

// The stored path is looked up in the current group only. A path left over from another group
// finds nothing there and gives way to the group's best photo.
const CullPhoto* NativeCullStore::currentPhoto() const {
  const CullGroup* group = currentGroup();
  if (!group) return nullptr;
  if (currentPhotoPath_) {
    if (const CullPhoto* photo = group->photo(*currentPhotoPath_)) return photo;
  }
  return group->bestPhoto();
}

// Picks a partner that differs from the current photo. With photos A, B and C and A as best,
// viewing B compares against A, while viewing A itself compares against B, the first other one. A
// group of one photo gives null.
const CullPhoto* NativeCullStore::comparePhoto() const {
  const CullGroup* group = currentGroup();
  const CullPhoto* photo = currentPhoto();
  if (!group || !photo) return nullptr;
  const CullPhoto* best = group->bestPhoto();
  if (best && best->path != photo->path) return best;
  for (const CullPhoto& other : group->photos) {
    if (other.path != photo->path) return &other;
  }
  return nullptr;
}

// Goes through currentGroup(), so the fallback to the first group gives index 0 and not an empty
// result.
std::optional<qsizetype> NativeCullStore::currentGroupIndex() const {
  const CullGroup* group = currentGroup();
  if (!group) return std::nullopt;
  for (size_t i = 0; i < current_->groups.size(); ++i) {
    if (current_->groups[i].id == group->id) return static_cast<qsizetype>(i);
  }
  return std::nullopt;
}

// Returns copies in group order, which stay valid after the session changes.
std::vector<CullPhoto> NativeCullStore::allPhotos() const {
  std::vector<CullPhoto> photos;
  if (!current_) return photos;
  for (const CullGroup& group : current_->groups) photos.insert(photos.end(), group.photos.begin(), group.photos.end());
  return photos;
}

// The rejected case leaves the switch for the final return, so the function returns a value on
// each path while the switch still names the filters one by one.
bool NativeCullStore::passes(const CullGroup& group, CullGroupFilter filter) {
  switch (filter) {
    case CullGroupFilter::all:
      return true;
    case CullGroupFilter::unreviewed:
      return group.flagState() == CullFlagState::unreviewed;
    case CullGroupFilter::aiReview:
      return group.needsAIReview();
    case CullGroupFilter::picked:
      return group.flagState() == CullFlagState::picked;
    case CullGroupFilter::rejected:
      break;
  }
  return group.flagState() == CullFlagState::rejected;
}

// Copies the matching groups in session order, so an index into this list is not an index into
// current_->groups.
std::vector<CullGroup> NativeCullStore::filteredGroups() const {
  std::vector<CullGroup> groups;
  if (!current_) return groups;
  for (const CullGroup& group : current_->groups) {
    if (passes(group, groupFilter_)) groups.push_back(group);
  }
  return groups;
}

std::optional<CullApp> NativeCullStore::lightroomApp() const {
  // None of the three macOS editors runs here; this desktop's RAW editors follow them.
  static const std::array<QString, 6> kPreferred{QStringLiteral("lightroom_classic"), QStringLiteral("lightroom_cc"),
                                                 QStringLiteral("capture_one"),       QStringLiteral("darktable"),
                                                 QStringLiteral("rawtherapee"),       QStringLiteral("digikam")};
  // The preference list is the outer loop, so its order wins over the service's: if apps_ lists
  // digikam before darktable, darktable is returned.
  for (const QString& id : kPreferred) {
    for (const CullApp& app : apps_) {
      if (app.id == id) return app;
    }
  }
  return std::nullopt;
}

// ---- Addresses ----

QUrl NativeCullStore::thumbnailURL(const QString& path, qint64 size) const {
  // An invalid address becomes an empty one, so callers need to test only isEmpty().
  const QUrl url = ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/thumbnail"),
                                         {{"path", path}, {"size", QString::number(size)}});
  return url.isValid() ? url : QUrl();
}

// Needs an open session, because the route contains its id; without one the address is empty.
QUrl NativeCullStore::fullPhotoURL(const QString& path) const {
  if (!current_ || current_->id.isEmpty()) return {};
  const QUrl url = sessionURL(current_->id, QStringLiteral("/photo"), {{"path", path}});
  return url.isValid() ? url : QUrl();
}

// An id of "a/b" with the suffix "/photo" ends in "a%2Fb/photo". TolerantMode keeps that escape as
// it is, whereas QUrl's default decoded mode would encode the percent sign again.
QUrl NativeCullStore::sessionURL(const QString& id, const QString& suffix, const ServiceHttp::Query& query) const {
  QUrl url = ServiceHttp::endpoint(baseUrl_, kSessionPath, query);
  // The id is one path segment, encoded by hand: a '/', '?' or '#' in it must not reach
  // another route, and a decoded path could not carry an encoded '/'.
  url.setPath(url.path(QUrl::FullyEncoded) + QString::fromLatin1(QUrl::toPercentEncoding(id)) + suffix,
              QUrl::TolerantMode);
  return url;
}

// ---- Toast ----

void NativeCullStore::showFeedback(CullFeedback::Kind kind, const QString& text) {
  publish(feedback_, std::optional<CullFeedback>(CullFeedback(kind, text)), &NativeCullStore::feedbackChanged);
  // An older toast's timer finds another id and leaves this one its full time.
  clearFeedbackLater(feedback_->id);
}

// The id is taken by value and self is tested before any member, since the toast may be replaced
// or the store destroyed during the sleep.
QCoro::Task<> NativeCullStore::clearFeedbackLater(QUuid id) {
  QPointer<NativeCullStore> self(this);
  const Clock::Duration lifetime = kFeedbackLifetime;
  co_await clock_.sleep(lifetime);
  if (self && feedback_ && feedback_->id == id) publish(feedback_, std::nullopt, &NativeCullStore::feedbackChanged);
}

// ---- Session requests ----

void NativeCullStore::failWith(const CullError& error) {
  publish(errorMessage_, std::optional<QString>(cullrequest::friendly(error)), &NativeCullStore::errorMessageChanged);
}

// The flag is set before the reply arrives, so repeated calls start one load. A failed load clears
// it again, which lets the next call retry.
void NativeCullStore::loadOverviewIfNeeded() {
  if (loadedOverview_ || overviewLoading_) return;
  loadedOverview_ = true;
  loadOverview();
}

// A replaced load returns without touching overviewLoading_, because the newer one still needs it
// true and will clear it. On failure the earlier sessions and folders stay in place.
QCoro::Task<> NativeCullStore::loadOverview() {
  QPointer<NativeCullStore> self(this);
  const quint64 generation = ++overviewGeneration_;
  publish(overviewLoading_, true, &NativeCullStore::overviewLoadingChanged);
  const cullrequest::Request request{"GET", ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/cull/overview")),
                                     std::nullopt, kOverviewTimeout};
  const HttpReply reply = co_await cullrequest::send(request);
  // An older load's reply may be older data: only the newest one counts.
  if (!self || generation != overviewGeneration_) co_return;
  auto outcome = cullrequest::interpret<CullOverview>(reply);
  if (outcome.ok()) {
    publish(sessions_, std::move(outcome.value->sessions), &NativeCullStore::sessionsChanged);
    publish(suggestedFolders_, std::move(outcome.value->suggestedFolders), &NativeCullStore::suggestedFoldersChanged);
  } else {
    loadedOverview_ = false;
    failWith(outcome.error);
  }
  publish(overviewLoading_, false, &NativeCullStore::overviewLoadingChanged);
}

// A failure gives an empty list and no error message, and lightroomApp() then finds nothing.
QCoro::Task<> NativeCullStore::loadApps() {
  QPointer<NativeCullStore> self(this);
  const cullrequest::Request request{"GET", ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/macos/apps")),
                                     std::nullopt, kAppsTimeout};
  const HttpReply reply = co_await cullrequest::send(request);
  if (!self) co_return;
  auto outcome = cullrequest::interpret<CullAppsResponse>(reply);
  publish(apps_, outcome.ok() ? std::move(outcome.value->apps) : std::vector<CullApp>(), &NativeCullStore::appsChanged);
}

// The old preview and error are cleared before the request goes out, so neither is shown for the
// new folder while it loads.
QCoro::Task<> NativeCullStore::previewFolder(QString path) {
  QPointer<NativeCullStore> self(this);
  const quint64 generation = ++previewGeneration_;
  publish(previewLoading_, true, &NativeCullStore::previewLoadingChanged);
  publish(errorMessage_, std::nullopt, &NativeCullStore::errorMessageChanged);
  publish(preview_, std::nullopt, &NativeCullStore::previewChanged);
  const QJsonObject body{{"folder_path", path}};
  const cullrequest::Request request{"POST", ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/cull/preview")), body,
                                     kPreviewTimeout};
  const HttpReply reply = co_await cullrequest::send(request);
  // A newer preview, or a clear, came after this one.
  if (!self || generation != previewGeneration_) co_return;
  auto outcome = cullrequest::interpretNullable<CullPreview>(reply);
  if (outcome.ok()) {
    publish(preview_, std::move(*outcome.value), &NativeCullStore::previewChanged);
  } else {
    failWith(outcome.error);
  }
  publish(previewLoading_, false, &NativeCullStore::previewLoadingChanged);
}

// Raising the generation makes a reply still under way return early. That load then never clears
// its loading flag, so it is done here.
void NativeCullStore::clearPreview() {
  ++previewGeneration_;
  publish(preview_, std::nullopt, &NativeCullStore::previewChanged);
  publish(previewLoading_, false, &NativeCullStore::previewLoadingChanged);
}

// Between the two changes the new group is paired with the old path; currentPhoto() then falls
// back to the new group's best photo, so the selection is usable at each step.
void NativeCullStore::selectGroup(const std::optional<CullGroup>& group) {
  publish(selectedGroupID_, group ? std::optional<QString>(group->id) : std::nullopt,
          &NativeCullStore::selectedGroupIDChanged);
  publish(currentPhotoPath_, group ? std::optional<QString>(group->bestPath) : std::nullopt,
          &NativeCullStore::currentPhotoPathChanged);
}

// The session is set before the selection, since the selected id is looked up in current_. start
// must be a copy made before the session was moved in. Undo and redo are emptied because their
// steps belong to the session that was open before.
void NativeCullStore::openSession(CullSession session, const std::optional<CullGroup>& start) {
  publish(current_, std::optional<CullSession>(std::move(session)), &NativeCullStore::currentChanged);
  selectGroup(start);
  setMode(CullViewMode::loupe);
  undoStack_.clear();
  redoStack_.clear();
}

// Takes a place in the shared open order when called, not when the reply comes. If a create is
// followed by a load, the created session is still refreshed into the list, but the load decides
// what opens.
QCoro::Task<> NativeCullStore::createSession(QString folderPath, QString date, QString name) {
  QPointer<NativeCullStore> self(this);
  const quint64 generation = ++openGeneration_;
  ++createsInFlight_;
  publish(creating_, true, &NativeCullStore::creatingChanged);
  publish(errorMessage_, std::nullopt, &NativeCullStore::errorMessageChanged);
  const QJsonObject body{{"folder_path", folderPath}, {"date", date}, {"name", name}, {"limit", kSessionLimit}};
  const cullrequest::Request request{"POST", ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/cull/sessions")), body,
                                     kCreateTimeout};
  const HttpReply reply = co_await cullrequest::send(request);
  if (!self) co_return;
  auto outcome = cullrequest::interpret<CullSession>(reply);
  if (generation != openGeneration_) {
    // The user asked for another session (or closed one) meanwhile; this one is only listed.
    if (outcome.ok()) co_await loadOverview();
  } else if (outcome.ok()) {
    publish(preview_, std::nullopt, &NativeCullStore::previewChanged);
    // The name and the first group are copied out before the session is moved away below.
    const QString sessionName = outcome.value->name;
    std::optional<CullGroup> first;
    if (!outcome.value->groups.empty()) first = outcome.value->groups.front();
    openSession(std::move(*outcome.value), first);
    showFeedback(CullFeedback::Kind::success, QStringLiteral("已创建选片会话：") + sessionName);
    co_await loadOverview();
  } else {
    failWith(outcome.error);
  }
  // Checked again because loadOverview() was awaited above, and the store may have gone during
  // that second wait.
  if (!self) co_return;
  // A counter and not a plain flag: with two creates running, the first to finish lowers it from 2
  // to 1 and creating_ stays true until the second brings it to 0.
  --createsInFlight_;
  publish(creating_, createsInFlight_ > 0, &NativeCullStore::creatingChanged);
}

// A reply that is no longer the newest is dropped whole, errors included, but still has to lower
// the in-flight count below.
QCoro::Task<> NativeCullStore::loadSession(QString id) {
  QPointer<NativeCullStore> self(this);
  const quint64 generation = ++openGeneration_;
  ++loadsInFlight_;
  publish(loadingSession_, true, &NativeCullStore::loadingSessionChanged);
  publish(errorMessage_, std::nullopt, &NativeCullStore::errorMessageChanged);
  const cullrequest::Request request{"GET", sessionURL(id), std::nullopt, kLoadTimeout};
  const HttpReply reply = co_await cullrequest::send(request);
  if (!self) co_return;
  // Only the newest open request (create, load or close) decides what is open.
  if (generation == openGeneration_) {
    auto outcome = cullrequest::interpret<CullSession>(reply);
    if (outcome.ok()) {
      const std::optional<CullGroup> start = preferredStartGroup(*outcome.value);
      openSession(std::move(*outcome.value), start);
      // Not awaited, so the loading flag drops as soon as the session is open and doesn't wait for
      // the app list.
      loadApps();
    } else {
      failWith(outcome.error);
    }
  }
  --loadsInFlight_;
  publish(loadingSession_, loadsInFlight_ > 0, &NativeCullStore::loadingSessionChanged);
}

void NativeCullStore::closeSession() {
  // A create or load still in flight must not reopen a session after this.
  ++openGeneration_;
  // The session goes first: with current_ empty, currentGroup() and currentPhoto() give null
  // whatever the ids below still hold.
  publish(current_, std::nullopt, &NativeCullStore::currentChanged);
  publish(selectedGroupID_, std::nullopt, &NativeCullStore::selectedGroupIDChanged);
  publish(currentPhotoPath_, std::nullopt, &NativeCullStore::currentPhotoPathChanged);
  setMode(CullViewMode::grid);
  setGroupFilter(CullGroupFilter::all);
  setHandoffReport(std::nullopt);
  publish(pendingTrash_, std::nullopt, &NativeCullStore::pendingTrashChanged);
  undoStack_.clear();
  redoStack_.clear();
  loadOverview();
}

// The session stays open and listed until the service confirms the deletion; a failure reports the
// error and changes nothing else. The id is a copy, so it survives closeSession() clearing the
// session it may have come from.
QCoro::Task<> NativeCullStore::deleteSession(QString id) {
  QPointer<NativeCullStore> self(this);
  const cullrequest::Request request{"DELETE", sessionURL(id), std::nullopt, kDeleteTimeout};
  const HttpReply reply = co_await cullrequest::send(request);
  if (!self) co_return;
  auto outcome = cullrequest::interpret<QMap<QString, QString>>(reply);
  if (!outcome.ok()) {
    failWith(outcome.error);
    co_return;
  }
  // closeSession() starts an overview load of its own. The one awaited below takes a newer
  // generation, so its reply is the one that fills the list.
  if (current_ && current_->id == id) closeSession();
  co_await loadOverview();
  if (!self) co_return;
  showFeedback(CullFeedback::Kind::success, QStringLiteral("已删除这个选片会话（原片未动）"));
}

// Resumes where work is left: with groups picked, unreviewed, unreviewed it returns the second. If
// all are reviewed it returns the first, and a session without groups gives none.
std::optional<CullGroup> NativeCullStore::preferredStartGroup(const CullSession& session) {
  for (const CullGroup& group : session.groups) {
    if (group.flagState() == CullFlagState::unreviewed) return group;
  }
  if (session.groups.empty()) return std::nullopt;
  return session.groups.front();
}
