#pragma once

#include <QString>

// The two session-level confirmations the page root asks for.
enum class CullConfirmAction { reset, del };

namespace cullconfirm {

inline QString id(CullConfirmAction a) { return a == CullConfirmAction::reset ? "reset" : "delete"; }
inline QString title(CullConfirmAction a) {
  return a == CullConfirmAction::reset ? QStringLiteral("清空这个选片会话？") : QStringLiteral("删除这个选片会话？");
}
inline QString buttonTitle(CullConfirmAction a) {
  return a == CullConfirmAction::reset ? QStringLiteral("清空评分与旗标") : QStringLiteral("删除会话");
}
inline QString message(CullConfirmAction a) {
  return a == CullConfirmAction::reset ? QStringLiteral("仅清除当前会话的评分和标记，不改动原片。")
                                       : QStringLiteral("仅删除当前选片记录，原片和已写入的 XMP 都会保留。");
}

}  // namespace cullconfirm
