#include "OnboardingPermissionPage.h"

#include "OnboardingGuideModel.h"
#include "OnboardingPageParts.h"
#include "OnboardingPanel.h"
#include "OnboardingPill.h"

#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/ToneLabel.h"
#include "gallery/GallerySymbolView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace OnboardingPageParts;

namespace {

// One kind of access: its symbol on a tinted square, title, state badge, optional settings
// button and explanation.
OnboardingPanel* permissionRow(const QString& icon, const QString& title, const QString& badge,
                              const DynamicColor& badgeColor, const QString& detail, const QString& actionTitle,
                              QPushButton** action) {
  auto* card = new OnboardingPanel(DSSurface::card(DS::Radius::card, false));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(13, 13, 13, 13);
  row->setSpacing(12);
  auto* symbol = new GallerySymbolView(icon, 16, badgeColor, QSize(34, 34));
  symbol->setBadge(GallerySymbolView::Badge::RoundedRect, badgeColor.withOpacity(0.11), 9);
  row->addWidget(symbol, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(text(title, 13, QFont::DemiBold, DS::System::label, false));
  auto* pill = new OnboardingPill(badge, DS::Font::system(10.5, QFont::DemiBold), badgeColor, badgeColor.withOpacity(0.11), 8, 2);
  pill->setObjectName(QStringLiteral("onboarding.badge"));
  head->addWidget(pill);
  head->addStretch(1);
  head->addSpacing(4);
  if (!actionTitle.isEmpty()) {
    auto* button = DSPillButton::scroll(actionTitle, nullptr, 24);
    head->addWidget(button);
    *action = button;
  }
  column->addLayout(head);
  ToneLabel* explanation = text(detail, 11.5, QFont::Normal, DS::System::secondaryLabel);
  explanation->setObjectName(QStringLiteral("onboarding.detail"));
  column->addWidget(explanation);
  row->addLayout(column, 1);
  return card;
}

}  // namespace

OnboardingPermissionPage::OnboardingPermissionPage(OnboardingGuideModel& model, QWidget* parent) : QWidget(parent) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(14);
  page->addWidget(heading(QStringLiteral("第 2 步 · 按需授权"), QStringLiteral("三类访问权限各司其职，无需一次全开"),
                          QStringLiteral("选目录试用无需额外授权；本机只检查图库的文件夹能否读取，读取系统相册时才需要相册权限。"),
                          12.5));

  auto* rows = new QVBoxLayout;
  rows->setSpacing(10);
  rows->addWidget(permissionRow(QStringLiteral("folder.badge.gearshape"), QStringLiteral("普通选目录访问"),
                                QStringLiteral("选目录即可用"), DS::Color::success,
                                QStringLiteral("通过「选择文件夹…」指定的目录或外接盘普通目录可直接读取，无需额外授权。"),
                                {}, nullptr));
  const OnboardingGuideModel::Badge fda = model.fdaBadge();
  // The folders named unreadable can be shown in the file manager, where their permissions change.
  OnboardingPanel* fdaRow = permissionRow(
      QStringLiteral("lock.shield"), QStringLiteral("图库文件夹读取"), fda.text, toneColor(fda.tone), model.fdaDetail(),
      model.canRevealUnreadableFolders() ? QStringLiteral("在文件管理器中显示") : QString(), &revealFolders_);
  fdaRow->setObjectName(QStringLiteral("onboarding.fdaRow"));
  rows->addWidget(fdaRow);
  const OnboardingGuideModel::Badge photos = model.photosBadge();
  OnboardingPanel* photosRow = permissionRow(
      QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("系统相册权限（按需开启）"), photos.text,
      toneColor(photos.tone), QStringLiteral("仅在「系统相册」对比/导入漏导照片，或在「拍摄地图」融合系统相册中的定位时需要。"),
      QStringLiteral("打开系统相册权限设置"), &photosSettings_);
  photosRow->setObjectName(QStringLiteral("onboarding.photosRow"));
  rows->addWidget(photosRow);
  page->addLayout(rows);
  if (revealFolders_) connect(revealFolders_, &QPushButton::clicked, this, [&model] { model.revealUnreadableFolders(); });
  connect(photosSettings_, &QPushButton::clicked, this, [&model] { model.openPhotosPrivacySettings(); });

  auto* recheckRow = new QHBoxLayout;
  recheckRow->setContentsMargins(0, 2, 0, 0);
  recheckRow->setSpacing(10);
  recheck_ = DSPillButton::secondary(model.isCheckingPermissions() ? QStringLiteral("正在检查…")
                                                                    : QStringLiteral("重新检查状态"),
                                     nullptr, 29);
  recheck_->setSymbol(QStringLiteral("arrow.clockwise"));
  recheck_->setEnabled(!model.isCheckingPermissions());
  connect(recheck_, &QPushButton::clicked, this, [&model] { model.recheckPermissions(); });
  recheckRow->addWidget(recheck_, 0, Qt::AlignVCenter);
  ToneLabel* feedback = text(model.permissionFeedback().value_or(
                                 QStringLiteral("文件夹的权限在文件管理器中修改；改好后点「重新检查状态」，再重新扫描即可。")),
                             11, QFont::Normal, DS::System::secondaryLabel);
  feedback->setObjectName(QStringLiteral("onboarding.permissionFeedback"));
  recheckRow->addWidget(feedback, 1);
  page->addLayout(recheckRow);
  page->addStretch(1);
}
