#include "GalleryTrashFlow.h"

#include "GalleryError.h"
#include "GalleryTrashPayload.h"
#include "GalleryTrashResponse.h"

#include "core/ServiceHttp.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>

#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr ServiceHttp::Timeout kTrashTimeout = 30s;
const QString kTrashFailed = QStringLiteral("移到回收站失败：");

// "IMG_1.JPG：<reason>", the way a failed file is named in a banner.
QString failureDetail(const GalleryTrashFailure& failure) {
  return QFileInfo(failure.path).fileName() + QStringLiteral("：") + failure.error;
}

}  // namespace

GalleryTrashFlow::GalleryTrashFlow(QUrl baseUrl, QObject* parent) : QObject(parent), baseUrl_(std::move(baseUrl)) {}

void GalleryTrashFlow::setConfirming(bool confirming) {
  isConfirming_ = confirming;
  emit isConfirmingChanged();
}

void GalleryTrashFlow::arm(std::vector<GalleryStack> stacks) {
  pending_ = std::move(stacks);
  setConfirming(true);
}

void GalleryTrashFlow::cancel() {
  pending_.clear();
  setConfirming(false);
}

void GalleryTrashFlow::confirm() {
  if (pending_.empty() || isTrashing_) return;
  setConfirming(false);
  perform();
}

void GalleryTrashFlow::moveNow(std::vector<GalleryStack> stacks) {
  pending_ = std::move(stacks);
  setConfirming(false);
  perform();
}

QStringList GalleryTrashFlow::candidatePaths(const std::vector<GalleryStack>& stacks) {
  QStringList paths;
  QSet<QString> seen;
  const auto take = [&](const QString& path) {
    if (seen.contains(path)) return;
    seen.insert(path);
    paths.append(path);
  };
  for (const GalleryStack& stack : stacks) {
    take(stack.filePath());
    if (!stack.rawInfo || !stack.rawInfo->filePath) continue;
    const QString& rawPath = *stack.rawInfo->filePath;
    if (!rawPath.isEmpty() && rawPath != stack.filePath()) take(rawPath);
  }
  return paths;
}

QString GalleryTrashFlow::confirmationTitle(const std::vector<GalleryStack>& pending) {
  return QStringLiteral("将 %1 组照片移到回收站？").arg(static_cast<qint64>(pending.size()));
}

QString GalleryTrashFlow::confirmationMessage(const std::vector<GalleryStack>& pending) {
  const qint64 files = candidatePaths(pending).size();
  const QString count = files == static_cast<qint64>(pending.size())
                            ? QStringLiteral("%1 个文件").arg(files)
                            : QStringLiteral("%1 个文件（同组的 RAW / JPEG 会一起处理）").arg(files);
  return QStringLiteral("将 %1 移到系统回收站。照片仍可从回收站恢复，但 Orvane 中的索引会立即移除。").arg(count);
}

QString GalleryTrashFlow::normalizedPath(const QString& path) {
  if (path.isEmpty()) return path;
  // A moved file has no canonical path of its own any more; its folder still has one.
  QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QString rest;
  while (true) {
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (!canonical.isEmpty()) return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest);
    const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QDir::cleanPath(path);
    const QString name = existing.mid(slash + 1);
    rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
    existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
  }
}

QCoro::Task<> GalleryTrashFlow::perform() {
  QPointer<GalleryTrashFlow> self(this);
  const std::vector<GalleryStack> stacks = std::exchange(pending_, {});
  QStringList paths;
  for (const QString& path : candidatePaths(stacks)) {
    if (QFileInfo::exists(path)) paths << path;
  }
  if (paths.isEmpty()) {
    const QString problem = QStringLiteral("无法访问所选文件，请检查它们与所在文件夹的读写权限。");
    emit feedback(GalleryFeedback::Kind::error, problem);
    if (self) emit finished({{}, problem});
    co_return;
  }

  isTrashing_ = true;
  emit isTrashingChanged();
  const QJsonObject body = json::Codec<GalleryTrashPayload>::encode({paths}, json::Keys::Wire).toObject();
  const JsonReply<GalleryTrashResponse> reply = co_await ServiceHttp::postJson<GalleryTrashResponse>(
      ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/macos/trash")), body,
      ServiceHttp::forFiles(kTrashTimeout, paths.size(), 100ms));
  if (!self) co_return;

  Outcome outcome;
  const auto fail = [&](const QString& why) {
    outcome.problem = why;
    emit feedback(GalleryFeedback::Kind::error, kTrashFailed + why);
  };
  if (!reply.http.isHttp()) {
    fail(GalleryError::other(reply.http.errorText).text());
  } else if (!reply.http.isOk()) {
    fail(GalleryError::http(reply.http.status).text());
  } else if (!reply.value) {
    fail(GalleryError::unreadable().text());
  } else {
    const GalleryTrashResponse& response = *reply.value;
    QSet<QString> trashed;
    for (const QString& path : response.trashedFiles) trashed.insert(normalizedPath(path));
    outcome.moved = movedBy(stacks, trashed);
    const Moved& gone = outcome.moved;
    const auto removedCount = static_cast<qint64>(gone.stacks.size());
    const auto failedCount = static_cast<qint64>(response.failedFiles.size());
    if (!response.failedFiles.empty()) outcome.problem = failureDetail(response.failedFiles.front());
    if (removedCount > 0) {
      emit moved(gone);
      if (!self) co_return;
      if (failedCount == 0) {
        emit feedback(GalleryFeedback::Kind::success,
                      QStringLiteral("已移到回收站：%1 组 · %2 个文件").arg(removedCount).arg(gone.files));
      } else {
        emit feedback(GalleryFeedback::Kind::warning,
                      QStringLiteral("已移走 %1 组，%2 个文件失败。").arg(removedCount).arg(failedCount) + outcome.problem);
      }
    } else {
      fail(response.failedFiles.empty() ? QStringLiteral("没有文件被移走") : outcome.problem);
    }
  }
  if (!self) co_return;
  isTrashing_ = false;
  emit isTrashingChanged();
  if (self) emit finished(outcome);
}

GalleryTrashFlow::Moved GalleryTrashFlow::movedBy(const std::vector<GalleryStack>& stacks,
                                                  const QSet<QString>& trashedPaths) {
  Moved moved;
  std::vector<GalleryStack>& removed = moved.stacks;
  for (const GalleryStack& stack : stacks) {
    if (trashedPaths.contains(normalizedPath(stack.filePath()))) removed.push_back(stack);
  }
  // Megabytes per moved file: a RAW file shared by two stacks, or a RAW twin that is the
  // display file itself, is freed once.
  QHash<QString, double> freedMB;
  const auto countFreed = [&](const QString& path, double megabytes) {
    const QString normalized = normalizedPath(path);
    if (trashedPaths.contains(normalized) && !freedMB.contains(normalized)) freedMB.insert(normalized, megabytes);
  };
  for (const GalleryStack& stack : removed) {
    if (stack.displayPhoto.fileSize) countFreed(stack.filePath(), static_cast<double>(*stack.displayPhoto.fileSize) / 1'048'576.0);
    if (stack.rawInfo && stack.rawInfo->filePath && stack.rawInfo->fileSizeMb) {
      countFreed(*stack.rawInfo->filePath, *stack.rawInfo->fileSizeMb);
    }
  }
  for (const double megabytes : std::as_const(freedMB)) moved.freedMB += megabytes;
  QSet<QString> movedPaths;
  for (const QString& path : candidatePaths(removed)) {
    const QString normalized = normalizedPath(path);
    if (trashedPaths.contains(normalized)) movedPaths.insert(normalized);
  }
  moved.files = static_cast<qint64>(movedPaths.size());
  return moved;
}
