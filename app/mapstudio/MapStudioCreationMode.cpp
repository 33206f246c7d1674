/*
 * Keeps the texts and icon name of the creation modes in one static table, read by mode and
 * searched by raw value to get a mode back.
 */
#include "MapStudioCreationMode.h"

namespace MapStudioCreationModes {

namespace {

struct Row {
  const char* raw;
  const char* title;
  const char* subtitle;
  const char* icon;
};

// Indexed by the enum's value, so a mode added or moved there needs its row at the same place
// here: CutoutDoodle is 3 and reads the last one.
const Row& row(MapStudioCreationMode mode) {
  static const std::array<Row, 4> rows{{
      {"cityIllustratedMap", "3D 手绘地图", "可交互立体 3D 地标 · 联网实景地标 · 像素级水彩手绘", "cube.transparent"},
      {"tornPaperJournal", "手撕手帐插画", "55% 高清原片撕边 + 45% 水彩钢笔手绘插画 + 复古邮戳", "book.pages"},
      {"zineCollage", "手撕杂志拼贴", "手撕实景画窗 + 有机炭墨剪影 + 手绘钴蓝水彩弯河", "scissors"},
      {"cutoutDoodle", "主体手绘涂鸦", "真前景主体/画片提取 + 钢笔线稿延展 + 极简互动小人", "scribble.variable"},
  }};
  return rows[static_cast<size_t>(mode)];
}

}  // namespace

QString rawValue(MapStudioCreationMode mode) { return QString::fromLatin1(row(mode).raw); }

std::optional<MapStudioCreationMode> fromRawValue(const QString& raw) {
  for (MapStudioCreationMode m : kAll) {
    if (rawValue(m) == raw) return m;
  }
  return std::nullopt;
}

// Titles hold Chinese text and need fromUtf8; fromLatin1 would turn each byte into a character of
// its own.
QString title(MapStudioCreationMode mode) { return QString::fromUtf8(row(mode).title); }
QString subtitle(MapStudioCreationMode mode) { return QString::fromUtf8(row(mode).subtitle); }
QString icon(MapStudioCreationMode mode) { return QString::fromLatin1(row(mode).icon); }

}  // namespace MapStudioCreationModes
