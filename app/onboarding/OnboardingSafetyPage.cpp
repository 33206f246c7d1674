#include "OnboardingSafetyPage.h"

#include "OnboardingInfoCard.h"
#include "OnboardingPageParts.h"

#include <QVBoxLayout>

using namespace OnboardingPageParts;

OnboardingSafetyPage::OnboardingSafetyPage(QWidget* parent) : QWidget(parent) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(14);
  page->addWidget(heading(QStringLiteral("第 5 步 · 安全整理与功能要点"), QStringLiteral("备份保护、格式筛选与安全确认机制"),
                          QStringLiteral("所有删除动作都会先弹出确认，并将文件移入系统回收站，不会静默永久删除；不同功能的保护与恢复方式如下："),
                          12));
  const struct {
    const char* icon;
    const char* title;
    const char* detail;
  } cards[] = {
      {"square.on.square", "重复照片与相似文件夹",
       "可切换「仅本机 / 本机与外接硬盘」范围，默认开启「保护外接硬盘备份」。精确重复移入回收站后支持撤销恢复；相似文件夹合并会先复制并核验独有照片，再可选把源夹移入回收站。"},
      {"externaldrive", "外接硬盘用途与校验",
       "可按卷标识保存「未指定用途 / 工作盘 / 归档备份盘」，分开查看已连接路径匹配与离线历史。归档备份盘上的副本不会被一键清理，外接盘备份保护另由独立开关控制。"},
      {"photo.on.rectangle.angled", "系统相册补齐",
       "开启「跳过 RAW」会同步过滤卡片、分组、封面、数量与实际导入；支持按月份或文件夹「整组导入」，列表向下滚动时分组条自动收起、回顶部恢复。"},
      {"map", "拍摄地图与回放入口",
       "选中照片按空格预览大图；回放时底部两侧收为圆形按钮（左回世界全图、右开工具箱），展开工具箱或窄窗口时回放条自动上移防遮挡。"},
  };
  QList<QWidget*> widgets;
  for (const auto& card : cards) {
    widgets << new OnboardingInfoCard(OnboardingInfoCard::highlightStyle(), QString::fromUtf8(card.icon),
                                      QString::fromUtf8(card.title), QString::fromUtf8(card.detail));
  }
  page->addLayout(cardGrid(widgets, 2, 10));
  page->addStretch(1);
}
