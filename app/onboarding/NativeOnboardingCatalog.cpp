#include "NativeOnboardingCatalog.h"

const QList<NativeOnboardingStepSummary>& NativeOnboardingCatalog::steps() {
  static const QList<NativeOnboardingStepSummary> table{
      {0, QStringLiteral("folder.badge.plus"), QStringLiteral("快速试用 · 选一个目录开始"),
       QStringLiteral("建议先选一个照片文件夹试用；取消不会扫描，主动点击开始才建立本机索引")},
      {1, QStringLiteral("lock.shield"), QStringLiteral("按需授权与状态检查"),
       QStringLiteral("区分普通选目录、图库文件夹读取与系统相册权限，按需开启")},
      {2, QStringLiteral("scope"), QStringLiteral("扫描范围与主动开始"),
       QStringLiteral("支持指定文件夹、个人照片或全盘用户文件，只读原片，主动确认后才开始扫描")},
      {3, QStringLiteral("keyboard"), QStringLiteral("筛选、动作面板与快捷键"),
       QStringLiteral("区分照片库、去留、选片台、连拍选片的空格键与常用快捷键语义")},
      {4, QStringLiteral("checkmark.shield"), QStringLiteral("安全整理与近期新功能"),
       QStringLiteral("外接盘默认备份保护、硬盘用途标记、系统相册跳过 RAW、连拍清空保留与地图圆形入口")},
      {5, QStringLiteral("square.grid.2x2"), QStringLiteral("九大工作区与开始使用"),
       QStringLiteral("快速了解各工作区定位，后续可在「设置 → 新手引导」随时重播或重置页内提示")},
  };
  return table;
}
