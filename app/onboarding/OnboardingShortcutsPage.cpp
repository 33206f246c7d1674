/*
 * Builds a read-only page in one pass: a heading, four cards made from a local table, and a tip
 * line. It connects no signals and asks no settings for the keys, so every binding named here is
 * fixed text that has to be edited by hand when a workspace's keys change.
 */
#include "OnboardingShortcutsPage.h"

#include "OnboardingInfoCard.h"
#include "OnboardingPageParts.h"

#include "design/DS.h"
#include "design/ToneLabel.h"

#include <QVBoxLayout>

using namespace OnboardingPageParts;

OnboardingShortcutsPage::OnboardingShortcutsPage(QWidget* parent) : QWidget(parent) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(14);
  page->addWidget(heading(QStringLiteral("第 4 步 · 浏览与快捷键"), QStringLiteral("各工作区快捷键不同，空格键按页面分工"),
                          QStringLiteral("照片库顶部支持按设备/时间轴/来源/场景筛选，以及「摄影模式」与「RAW 模式」；单击照片可展开动作面板发送到修图软件、附近设备（KDE Connect 或蓝牙）或文件管理器。"),
                          12));
  // The fields are narrow UTF-8 literals, hence the fromUtf8 calls in the loop. The card takes
  // `keys` before `space`, the reverse of their order in this table.
  const struct {
    const char* icon;
    const char* title;
    const char* space;
    const char* keys;
  } cards[] = {
      {"square.grid.2x2", "照片库", "空格 = 打开 / 关闭快速预览",
       "预览时 ← / → 翻看，批量选择时按 S 勾选；网格内 Enter 看详情，Ctrl+A 全选，Ctrl+Delete 移入回收站。"},
      {"rectangle.stack.badge.minus", "去留", "空格 = 保留当前并进下一张",
       "← / → 切换，↑ / ↓ 跳 5 张，Delete 标记删除（最后统一确认才入回收站），Ctrl+Z 撤回，Enter 看当天网格。"},
      {"photo.stack", "选片台", "网格空格 = 进组 · 单图空格 = 1:1 查看",
       "← / → 切图，↑ / ↓ 切组，Esc 返回上级；默认 P 保留、X 淘汰、U 清除、C 对比、Z 放大、0–5 打星（仅写 XMP）。"},
      {"camera.badge.clock", "连拍选片", "聚焦按空格 = 预览（←/→ 切图、回车/S 勾选）",
       "单击卡片打开动作面板，点右上角圆圈或按回车切换保留；双击亦可预览，支持「清空保留」与「展开挑选」方格。"},
  };
  QList<QWidget*> widgets;
  for (const auto& card : cards) {
    widgets << new OnboardingInfoCard(OnboardingInfoCard::shortcutStyle(), QString::fromUtf8(card.icon),
                                      QString::fromUtf8(card.title), QString::fromUtf8(card.keys),
                                      QString::fromUtf8(card.space));
  }
  // The cards are created without a parent; adding their layout to the page's layout is what makes
  // them children of the page.
  page->addLayout(cardGrid(widgets, 2, 10));
  page->addWidget(text(QStringLiteral("提示：动作面板快捷应用（最多 6 个）和选片台按键可在「设置」中自定义。"), 11, QFont::Normal,
                       DS::System::tertiaryLabel));
  page->addStretch(1);
}
