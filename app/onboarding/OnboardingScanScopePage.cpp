#include "OnboardingScanScopePage.h"

#include "OnboardingGuideModel.h"
#include "OnboardingPageParts.h"
#include "OnboardingPanel.h"
#include "OnboardingScopeCard.h"

#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/ToneLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace OnboardingPageParts;

OnboardingScanScopePage::OnboardingScanScopePage(OnboardingGuideModel& model, std::function<void()> chooseFolder,
                                                 QWidget* parent)
    : QWidget(parent) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(15);
  page->addWidget(heading(QStringLiteral("第 3 步 · 扫描范围"), QStringLiteral("先定扫描范围，确认后再开始"),
                          QStringLiteral("点击下方卡片切换默认范围。应用不会在你切换范围或选目录时自动扫描，始终等你点击「开始扫描」才执行。"),
                          12.5));

  const bool hasFolder = !model.scanFolderPath().isEmpty();
  const QString selected = model.normalizedScanMode();
  const struct {
    QString mode, icon, title, tag, detail;
  } scopes[] = {
      {QStringLiteral("custom"), QStringLiteral("folder"), QStringLiteral("指定文件夹"), QStringLiteral("首次试用推荐"),
       hasFolder ? QStringLiteral("当前：") + model.selectedFolderName()
                 : QStringLiteral("只扫一个目录，速度快，无需额外授权。")},
      {QStringLiteral("full_mac"), QStringLiteral("photo.stack"), QStringLiteral("个人照片"), QStringLiteral("常用全量"),
       QStringLiteral("扫描桌面、下载、文档、图片与系统相册，自动跳过 App 缓存。")},
      {QStringLiteral("full_disk"), QStringLiteral("internaldrive"), QStringLiteral("全盘用户文件"), QStringLiteral("覆盖最广"),
       QStringLiteral("扫描更多用户目录，耗时更长，同样跳过应用缓存。")},
  };
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  for (const auto& scope : scopes) {
    auto* card = new OnboardingScopeCard(scope.icon, scope.title, scope.tag, scope.detail, scope.mode == selected);
    const QString mode = scope.mode;
    connect(card, &QAbstractButton::clicked, this, [&model, mode] { model.chooseScope(mode); });
    row->addWidget(card, 1, Qt::AlignTop);
    cards_ << card;
  }
  page->addLayout(row);

  auto* action = new OnboardingPanel(DSSurface::card(DS::Radius::card, false));
  auto* column = new QVBoxLayout(action);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);
  auto* line = new QHBoxLayout;
  line->setSpacing(10);
  auto* summary = new QVBoxLayout;
  summary->setSpacing(2);
  ToneLabel* scope = text(model.scopeSummary(), 12.5, QFont::DemiBold, DS::System::label);
  scope->setObjectName(QStringLiteral("onboarding.scopeSummary"));
  summary->addWidget(scope);
  summary->addWidget(text(QStringLiteral("也可以先完成引导，稍后在照片库顶部随时切换范围并点击「开始扫描」。"), 11, QFont::Normal,
                          DS::System::secondaryLabel));
  line->addLayout(summary, 1);
  line->addSpacing(8);
  folderButton_ = DSPillButton::secondary(hasFolder ? QStringLiteral("更换文件夹…") : QStringLiteral("选择文件夹…"), nullptr, 29);
  folderButton_->setSymbol(QStringLiteral("folder"));
  connect(folderButton_, &QPushButton::clicked, this, [chooseFolder] {
    if (chooseFolder) chooseFolder();
  });
  startButton_ = DSPillButton::primary(QStringLiteral("开始扫描"), nullptr, 29);
  startButton_->setSymbol(QStringLiteral("sparkles"));
  enableOrDim(startButton_, model.canStartScopeScan());
  connect(startButton_, &QPushButton::clicked, this,
          [&model] { model.startExplicitScan(model.normalizedScanMode(), model.scanFolderPath()); });
  line->addWidget(folderButton_, 0, Qt::AlignVCenter);
  line->addWidget(startButton_, 0, Qt::AlignVCenter);
  column->addLayout(line);
  if (QWidget* message = messageLine(model)) column->addWidget(message);
  page->addWidget(action);
  page->addStretch(1);
}
