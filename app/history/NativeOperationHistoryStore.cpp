/*
 * Loads the recorded operations, one operation's detail and the result of an undo over HTTP, and
 * publishes every state change through changed(). The requests are coroutines that chain: loading
 * the list goes on to load the selected row's detail, and an undo that got an HTTP answer it can
 * read, or an error status, reloads the list. The store may be destroyed while a request is
 * pending, so each resumed coroutine checks a QPointer before it touches a member. Generation
 * counters tell which of several overlapping loads may still write the flags. Changing the filter
 * only signals, so a call to loadOperations() must follow.
 */
#include "NativeOperationHistoryStore.h"

#include "core/NotificationHub.h"
#include "core/ServiceHttp.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;
constexpr auto kListTimeout = 15s;
constexpr auto kDetailTimeout = 12s;
constexpr auto kUndoTimeout = 90s;

// Decodes the body a second time only to collect the reason in `why`; the decoded value is
// dropped. A body that yields no reason gets a general text, so the message never ends in a bare
// colon.
QString decodeFailure(const HttpReply& reply) {
  QString why;
  json::decode<OperationUndoResponse>(reply.body, json::Keys::Wire, &why);
  return why.isEmpty() ? QStringLiteral("回复无法解析") : why;
}

}  // namespace

NativeOperationHistoryStore::NativeOperationHistoryStore(QUrl baseUrl, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)) {}

// Setting the current filter again emits nothing and so causes no reload.
void NativeOperationHistoryStore::setFilter(OperationKindFilter filter) {
  if (filter == filter_) return;
  filter_ = filter;
  emit changed();
  emit filterChanged();
}

// The pointer goes into operations_, so it is invalid once loadOperations() replaces the list. It
// is null both without a selection and when the selected id is no longer listed, which
// loadOperations() uses to test whether a selection survived.
const OperationHistorySummary* NativeOperationHistoryStore::selectedOperation() const {
  if (!selectedOpID_) return nullptr;
  const auto it = std::find_if(operations_.begin(), operations_.end(),
                               [&](const OperationHistorySummary& op) { return op.opId == *selectedOpID_; });
  return it == operations_.end() ? nullptr : &*it;
}

void NativeOperationHistoryStore::clearErrorMessage() {
  errorMessage_.reset();
  emit changed();
}

void NativeOperationHistoryStore::showError(const QString& message) {
  errorMessage_ = message;
  emit changed();
}

void NativeOperationHistoryStore::dismissUndoNotice() {
  undoNotice_.reset();
  lastConflicts_.clear();
  lastFailures_.clear();
  emit changed();
}

QUrl NativeOperationHistoryStore::listUrl() const {
  return ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/history/operations"),
                               {{QStringLiteral("kind"), OperationKindFilters::rawValue(filter_)},
                                {QStringLiteral("limit"), QString::number(kListLimit)}});
}

QUrl NativeOperationHistoryStore::detailUrl(const QString& opId) const {
  // One segment, whatever the id holds: a '/' or '?' must not reach another endpoint.
  QUrl url = ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/history/operations/"));
  // An id "a/b" is appended as "a%2Fb". The path is read fully encoded and set in tolerant mode,
  // because setPath()'s default mode would escape the '%' again and give "a%252Fb".
  url.setPath(url.path(QUrl::FullyEncoded) + QString::fromLatin1(QUrl::toPercentEncoding(opId)), QUrl::TolerantMode);
  return url;
}

QUrl NativeOperationHistoryStore::undoUrl(const QString& opId) const {
  QUrl url = detailUrl(opId);
  // Reading the path fully encoded keeps the id's escapes, so "a%2Fb" becomes "a%2Fb/undo" and
  // still holds the id in one segment.
  url.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral("/undo"), QUrl::TolerantMode);
  return url;
}

QCoro::Task<> NativeOperationHistoryStore::loadOperations() {
  QPointer self(this);
  // With two overlapping loads numbered 1 and 2, the answer to 1 finds the counter at 2 and leaves
  // without clearing isLoading_, which load 2 still needs.
  const quint64 generation = ++listGeneration_;
  const OperationKindFilter asked = filter_;
  isLoading_ = true;
  errorMessage_.reset();
  emit changed();
  const JsonReply<OperationHistoryListResponse> reply =
      co_await ServiceHttp::getJson<OperationHistoryListResponse>(listUrl(), kListTimeout);
  // A newer load (or a filter changed since) owns the list and the loading flag.
  if (!self || generation != listGeneration_ || asked != filter_) co_return;
  // The three failure branches keep the previous operations and selection, so the list stays
  // usable under the error message.
  if (!reply.http.isHttp()) {
    errorMessage_ = QStringLiteral("无法加载操作记录：") + reply.http.errorText;
  } else if (!reply.http.isOk()) {
    errorMessage_ = QStringLiteral("读取操作历史失败（HTTP %1）").arg(reply.http.status);
  } else if (!reply.value) {
    QString why;
    json::decode<OperationHistoryListResponse>(reply.http.body, json::Keys::Wire, &why);
    errorMessage_ = QStringLiteral("无法加载操作记录：") + (why.isEmpty() ? QStringLiteral("回复无法解析") : why);
  } else {
    operations_ = reply.value->operations;
    // The selection is kept when its id is in the new list. Otherwise the first operation is
    // selected, or selection and detail are both cleared when the list is empty.
    const bool kept = selectedOpID_ && selectedOperation();
    if (!kept) {
      if (operations_.empty()) {
        selectedOpID_.reset();
        detail_.reset();
      } else {
        selectedOpID_ = operations_.front().opId;
      }
    }
    // Publishes the list before its detail is requested, so the rows need not wait for the second
    // answer. isLoading_ stays true until both are done.
    emit changed();
    if (selectedOpID_) {
      co_await loadDetail(*selectedOpID_);
      if (!self || generation != listGeneration_) co_return;
    }
  }
  isLoading_ = false;
  emit changed();
}

// The id is taken by value: loadOperations() passes *selectedOpID_, which may change or be reset
// while this coroutine waits.
QCoro::Task<> NativeOperationHistoryStore::loadDetail(QString opId) {
  QPointer self(this);
  const quint64 generation = ++detailGeneration_;
  isLoadingDetail_ = true;
  emit changed();
  const JsonReply<OperationHistoryDetailResponse> reply =
      co_await ServiceHttp::getJson<OperationHistoryDetailResponse>(detailUrl(opId), kDetailTimeout);
  if (!self) co_return;
  // The selection may have moved while the request ran, so an answer for another operation is not
  // stored. The flag is separate: only the newest detail load clears it, whichever operation it
  // was for.
  if (reply.value && selectedOpID_ == opId) detail_ = *reply.value;
  if (generation == detailGeneration_) isLoadingDetail_ = false;
  emit changed();
}

QCoro::Task<> NativeOperationHistoryStore::selectOperation(QString opId) {
  selectedOpID_ = opId;
  emit changed();
  co_await loadDetail(opId);
}

QCoro::Task<> NativeOperationHistoryStore::undo(OperationHistorySummary op) {
  // One undo runs at a time. undoingOpID_ is set before the first wait, so a second call returns
  // without a request or a message.
  if (!op.canUndo || undoingOpID_) co_return;
  QPointer self(this);
  undoingOpID_ = op.opId;
  errorMessage_.reset();
  undoNotice_.reset();
  lastConflicts_.clear();
  lastFailures_.clear();
  emit changed();
  const JsonReply<OperationUndoResponse> reply = co_await ServiceHttp::postEmptyJson<OperationUndoResponse>(
      undoUrl(op.opId), ServiceHttp::forFiles(kUndoTimeout, op.total, 1s), {.anyStatus = true});
  if (!self) co_return;
  // Ends the busy state that blocks further undos. It touches members, so after each wait it may
  // run only once `self` has been checked.
  const auto finish = [&] {
    undoingOpID_.reset();
    emit changed();
  };
  if (!reply.http.isHttp()) {
    errorMessage_ = QStringLiteral("撤销请求失败：") + reply.http.errorText;
    co_return finish();
  }
  if (reply.http.status >= 400) {
    const QString text = reply.http.detail().value_or(QStringLiteral("撤销失败（HTTP %1）").arg(reply.http.status));
    // The reload comes before the message is set, because loadOperations() resets errorMessage_
    // and would wipe the reason for the refused undo.
    co_await loadOperations();
    if (!self) co_return;
    errorMessage_ = text;
    co_return finish();
  }
  if (!reply.value) {
    errorMessage_ = QStringLiteral("撤销请求失败：") + decodeFailure(reply.http);
    co_return finish();
  }
  const OperationUndoResponse& answer = *reply.value;
  const qint64 restored = answer.restored.value_or(0);
  // An explicit count wins over the length of the list. Without a count, three listed conflicts
  // give 3; without either, the result is 0.
  const qint64 conflicts = answer.conflictCount.value_or(answer.conflicts ? qint64(answer.conflicts->size()) : 0);
  const qint64 failed = answer.failed.value_or(answer.failures ? qint64(answer.failures->size()) : 0);
  lastConflicts_ = answer.conflicts.value_or(std::vector<OperationUndoConflict>{});
  lastFailures_ = answer.failures.value_or(std::vector<OperationUndoFailure>{});
  if (answer.alreadyUndone.value_or(false)) {
    undoNotice_ = answer.message.value_or(QStringLiteral("该记录已完成撤销"));
  } else if (conflicts >= 1 || failed >= 1) {
    QStringList parts;
    if (restored >= 1) parts << QStringLiteral("已安全还原 %1 个").arg(restored);
    if (conflicts >= 1) parts << QStringLiteral("冲突跳过 %1 个（已保护第三方修改）").arg(conflicts);
    if (failed >= 1) parts << QStringLiteral("失败 %1 个").arg(failed);
    undoNotice_ = parts.join(QStringLiteral(" · "));
  } else {
    undoNotice_ = answer.message.value_or(QStringLiteral("已安全还原 %1 项").arg(restored));
  }
  emit changed();
  // Other views are told to refresh only when at least one item was restored.
  if (restored >= 1) {
    NotificationHub::shared().post(Notifications::RefreshGallery);
    NotificationHub::shared().post(
        Notifications::IndexChanged,
        {{Notifications::ChangedDomainsKey, QStringList{QStringLiteral("gallery"), QStringLiteral("gps"),
                                                        QStringLiteral("bursts"), QStringLiteral("duplicates")}}});
  }
  // The notice set above survives this reload, which resets only errorMessage_. undoingOpID_ is
  // held until the reload ends, so no further undo starts from the old list.
  co_await loadOperations();
  if (!self) co_return;
  finish();
}
