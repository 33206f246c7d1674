/*
 * Words each kind of refusal as a message.
 */
#include "MediaImportTransactionError.h"

QString MediaImportTransactionError::description() const {
  // Takes the text after the last slash: "/a/b.mov" gives "b.mov".
  const QString video = second_.section(QLatin1Char('/'), -1);
  switch (kind_) {
    case Kind::PrimaryFileMissing:
      return QStringLiteral("原文件离线或不存在：") + first_;
    case Kind::PrimaryFileUnreadable:
      return QStringLiteral("原文件无读取权限：") + first_;
    case Kind::LivePhotoPairMissing:
      // Filling both places in one arg call keeps a "%2" inside a file name literal.
      return QStringLiteral("实况照片「%1」缺少配对视频（%2），为防止拆成孤立图片，已拒绝写入。").arg(first_, video);
    case Kind::LivePhotoPairUnreadable:
      return QStringLiteral("实况照片「%1」的配对视频不可读（%2），为防止拆分已拒绝写入。").arg(first_, video);
  }
  return {};
}
