/*
 * Looks up the fixed texts and the default key of each cull action in one constant table, indexed
 * by the enum's numeric value. The raw name is the form an action takes in the stored settings;
 * fromRaw turns it back by searching the same table, so the two directions cannot drift apart.
 */
#include "CullShortcutAction.h"

namespace cullshortcut {

namespace {

struct Attributes {
  const char* raw;
  const char* title;
  const char* detail;
  const char* symbol;
  const char* key;
};

// Row order must match the enum: compare has the value 3 and so picks the fourth row. Moving a row
// alone would silently swap texts and keys.
constexpr Attributes kAttributes[] = {
    {"pick", "标记保留", "把当前照片标为保留", "checkmark.circle.fill", "p"},
    {"reject", "标记淘汰", "把当前照片标为淘汰", "xmark.circle.fill", "x"},
    {"none", "取消标记", "清除当前照片的保留/淘汰标记", "circle.dashed", "u"},
    {"compare", "同组对比", "在当前组内切换对比视图", "rectangle.split.2x1", "c"},
    {"zoom", "1:1 查看", "打开当前照片的 1:1 检查", "plus.magnifyingglass", "z"},
    {"rating0", "清除星级", "清除当前照片的星级", "star.slash", "0"},
    {"rating1", "评为 1 星", "给当前照片打分", "star", "1"},
    {"rating2", "评为 2 星", "给当前照片打分", "star", "2"},
    {"rating3", "评为 3 星", "给当前照片打分", "star", "3"},
    {"rating4", "评为 4 星", "给当前照片打分", "star", "4"},
    {"rating5", "评为 5 星", "给当前照片打分", "star", "5"},
};

const Attributes& of(CullShortcutAction action) { return kAttributes[static_cast<size_t>(action)]; }

}  // namespace

QString rawValue(CullShortcutAction action) { return QString::fromLatin1(of(action).raw); }

std::optional<CullShortcutAction> fromRaw(const QString& raw) {
  // The match is exact and case-sensitive: "pick" is found, "Pick" gives none.
  for (CullShortcutAction action : kAllActions) {
    if (rawValue(action) == raw) return action;
  }
  return std::nullopt;
}

QString title(CullShortcutAction action) { return QString::fromUtf8(of(action).title); }
QString detail(CullShortcutAction action) { return QString::fromUtf8(of(action).detail); }
QString symbol(CullShortcutAction action) { return QString::fromLatin1(of(action).symbol); }
QString defaultKey(CullShortcutAction action) { return QString::fromLatin1(of(action).key); }

}  // namespace cullshortcut
