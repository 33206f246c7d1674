/*
 * Words the user's message for a block: a damaged journal shows its stored detail, an uncertain
 * batch only the number of its paths.
 */
#include "ApplePhotoImportBlockReason.h"

QString ApplePhotoImportBlockReason::message() const {
  if (kind_ == Kind::CorruptedJournal) {
    return QStringLiteral("本地导入进度账本已损坏（") + detail_ +
           QStringLiteral("）。为防止重复导入已阻断新写入，请先点击「重新扫描」只读核对系统相册以安全恢复。");
  }
  // The count in plain digits, never grouped.
  return QStringLiteral("上次导入中断时有 ") + QString::number(paths_.size()) +
         QStringLiteral(" 张正处于系统相册写入事务中，无法确认是否已落库。为防止重复导入，已阻断新写入，请先点击「重新扫描」只读核对系统相册。");
}
