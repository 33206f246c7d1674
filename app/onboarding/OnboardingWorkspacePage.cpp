/*
 * Fills a page with one tile for each entry of NativeTabs::allCases() and ends with a line that
 * depends on whether a scan was started in this session. Titles and icons come from NativeTabs,
 * while the short subtitles are kept here. The model is read during construction and not stored,
 * so the closing line stays as it was when the page was made.
 */
#include "OnboardingWorkspacePage.h"

#include "OnboardingGuideModel.h"
#include "OnboardingInfoCard.h"
#include "OnboardingPageParts.h"

#include "core/NativeTab.h"
#include "design/DS.h"
#include "design/ToneLabel.h"
#include "gallery/GallerySymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace OnboardingPageParts;

namespace {

// The switch has no default label, which lets compilers warn about a tab without a case. Such a
// tab would reach the final return and get a tile with an empty subtitle.
QString subtitle(NativeTab tab) {
  switch (tab) {
    case NativeTab::gallery:
      return QStringLiteral("时间倒序 · RAW 成组");
    case NativeTab::lumenAtlas:
      return QStringLiteral("光学星盘 · 年鉴海报");
    case NativeTab::review:
      return QStringLiteral("分组过片 · 确认清理");
    case NativeTab::cull:
      return QStringLiteral("按日挑片 · 仅写 XMP");
    case NativeTab::map:
      return QStringLiteral("轨迹回放 · GPS 补全");
    case NativeTab::drives:
      return QStringLiteral("用途标记 · 内容核对");
    case NativeTab::applePhotos:
      return QStringLiteral("跳过 RAW · 整组补齐");
    case NativeTab::duplicates:
      return QStringLiteral("备份保护 · 整夹合并");
    case NativeTab::bursts:
      return QStringLiteral("清空保留 · 展开方格");
  }
  return {};
}

}  // namespace

OnboardingWorkspacePage::OnboardingWorkspacePage(const OnboardingGuideModel& model, QWidget* parent) : QWidget(parent) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(14);
  // The heading states the number of workspaces as fixed text, but the tiles follow allCases(); a
  // change to the list of tabs means editing this text too.
  page->addWidget(heading(QStringLiteral("第 6 步 · 工作区一览"), QStringLiteral("九大工作区随时切换"),
                          QStringLiteral("首次进入各工作区时会显示简短的页内锚点提示，按 Esc 可立即关闭，也可在「设置 → 新手引导」中重播本引导或重置页内提示。"),
                          12));
  QList<QWidget*> tiles;
  for (NativeTab tab : NativeTabs::allCases()) {
    tiles << new OnboardingInfoCard(OnboardingInfoCard::workspaceStyle(), NativeTabs::icon(tab), NativeTabs::title(tab),
                                    subtitle(tab));
  }
  page->addLayout(cardGrid(tiles, 3, 9));

  auto* closing = new QHBoxLayout;
  closing->setContentsMargins(0, 2, 0, 0);
  closing->setSpacing(8);
  closing->addWidget(new GallerySymbolView(QStringLiteral("checkmark.circle"), 12, DS::Color::success, QSize(14, 14)),
                     0, Qt::AlignVCenter);
  // Both forms name the button that ends the guide; only the part about scanning differs.
  ToneLabel* line = text(model.didStartScanInSession()
                             ? QStringLiteral("已按你的确认开始扫描，点右下角「完成并开始使用」即可回到主界面查看。")
                             : QStringLiteral("点击「完成并开始使用」进入主界面；未点击扫描前不会自动开始扫描。"),
                         11.5, QFont::Normal, DS::System::secondaryLabel);
  line->setObjectName(QStringLiteral("onboarding.closingLine"));
  closing->addWidget(line, 1);
  page->addLayout(closing);
  page->addStretch(1);
}
