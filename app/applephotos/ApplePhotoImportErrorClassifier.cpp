/*
 * Maps a platform error to a failure category and a Chinese message in two stages. Known codes are
 * looked up within their own domain first, since the same number means different things in
 * different domains. What finds no match there is searched for telling words, and what is still
 * open becomes PhotoKitError.
 */
#include "ApplePhotoImportErrorClassifier.h"

#include <QStringList>

using photolib::PlatformError;
using Category = ApplePhotoImportFailureCategory;

namespace {

const QString kMissing = QStringLiteral("原文件不存在或所在外接硬盘未连接");
const QString kNoRead = QStringLiteral("没有读取原文件的权限");
const QString kNoSpace = QStringLiteral("系统相册所在磁盘空间不足");
const QString kCancelled = QStringLiteral("导入已被取消");

bool containsAny(const QString& text, const QStringList& words) {
  for (const QString& word : words) {
    if (text.contains(word)) return true;
  }
  return false;
}

}  // namespace

std::pair<Category, QString> ApplePhotoImportErrorClassifier::classify(const PlatformError& error, const QString&) {
  const qint64 code = error.code;
  if (error.domain == PlatformError::CocoaDomain) {
    if (code == 4 || code == 260) return {Category::FileMissing, kMissing};
    if (code == 257) return {Category::FileUnreadable, kNoRead};
    if (code == 640) return {Category::InsufficientSpace, kNoSpace};
    if (code == 3072) return {Category::Cancelled, kCancelled};
  } else if (error.domain == PlatformError::PosixDomain) {
    // The errno values EPERM and EACCES, ENOENT, and ENOSPC.
    switch (static_cast<qint32>(code)) {
      case 1:
      case 13: return {Category::FileUnreadable, kNoRead};
      case 2: return {Category::FileMissing, kMissing};
      case 28: return {Category::InsufficientSpace, kNoSpace};
      default: break;
    }
  } else if (error.domain == PlatformError::PhotosDomain) {
    if (code == 3302 || code == 3303) return {Category::UnsupportedFormat, QStringLiteral("文件格式不受系统相册支持或原图已损坏")};
    if (code == 3310 || code == 3311) return {Category::PermissionDenied, QStringLiteral("系统拒绝访问或写入系统相册")};
    if (code == 3072) return {Category::Cancelled, kCancelled};
  }

  // Reached by other domains and by unlisted codes of the known ones. The text is lowercased
  // because the words are lower case and the search is case-sensitive. The order decides when
  // several words occur: "Access denied: invalid file" gives PermissionDenied, not
  // UnsupportedFormat.
  const QString text = (error.domain + QLatin1Char(' ') + error.description).toLower();
  if (containsAny(text, {"no space", "out of space", "disk full", "空间不足"})) return {Category::InsufficientSpace, kNoSpace};
  if (containsAny(text, {"permission", "not authorized", "denied", "无权限"})) {
    return {Category::PermissionDenied, QStringLiteral("没有权限读取文件或写入系统相册")};
  }
  if (containsAny(text, {"no such file", "not exist", "offline"})) return {Category::FileMissing, kMissing};
  if (containsAny(text, {"invalid", "corrupt", "unsupported", "decode"})) {
    return {Category::UnsupportedFormat, QStringLiteral("文件格式不受系统相册支持或文件已损坏")};
  }
  // The platform's own description serves as the message; only an empty one is replaced by a text
  // with the code, so the message is never empty.
  if (!error.description.isEmpty()) return {Category::PhotoKitError, error.description};
  return {Category::PhotoKitError, QStringLiteral("系统相册返回错误（代码 %1）").arg(code)};
}
