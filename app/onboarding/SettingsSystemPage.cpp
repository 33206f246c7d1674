#include "SettingsSystemPage.h"

#include "NativeSettingsModel.h"
#include "OnboardingPageParts.h"
#include "SettingsFormSection.h"

#include "core/NativeEngine.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/DSThemePreviewSelector.h"
#include "design/ToneLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace OnboardingPageParts;

namespace {

// A label on the left, its value on the right.
QHBoxLayout* labelledRow(const QString& label, QWidget* value) {
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addWidget(text(label, 12, QFont::Normal, DS::System::label, false));
  row->addStretch(1);
  row->addWidget(value);
  return row;
}

ToneLabel* value(const NativeSettingsModel::Badge& badge, const char* name) {
  ToneLabel* label = text(badge.text, 11.5, QFont::Medium, toneColor(badge.tone), false);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

}  // namespace

SettingsSystemPage::SettingsSystemPage(NativeSettingsModel& model, QWidget* parent) : QWidget(parent) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(16);

  auto* appearance = new SettingsFormSection(QStringLiteral("外观主题"),
                                             QStringLiteral("实时预览并切换画廊纸浅色模式与徕卡暗房深色模式。"));
  theme_ = new DSThemePreviewSelector;
  theme_->bindToAppearance();  // every window follows a choice at once
  appearance->body()->addWidget(theme_);
  page->addWidget(appearance);

  auto* permissions = new SettingsFormSection(QStringLiteral("权限与本地服务"), QString());
  QVBoxLayout* body = permissions->body();
  body->addLayout(labelledRow(QStringLiteral("普通选目录访问"),
                              value({QStringLiteral("选目录即可用"), NativeSettingsModel::Tone::success}, "settings.folderValue")));
  body->addLayout(labelledRow(QStringLiteral("图库文件夹读取"), value(model.fdaValue(), "settings.fdaValue")));
  ToneLabel* hint = text(model.fdaHintLine(), 10.5, QFont::Normal, DS::System::secondaryLabel);
  hint->setObjectName(QStringLiteral("settings.fdaHint"));
  body->addWidget(hint);
  body->addLayout(labelledRow(QStringLiteral("系统相册权限（按需）"), value(model.photosValue(), "settings.photosValue")));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  // Only while folders are named unreadable: the file manager is where their permissions change.
  DSPillButton* fda = nullptr;
  if (model.canRevealUnreadableFolders()) {
    fda = DSPillButton::scroll(QStringLiteral("显示无法读取的文件夹"), nullptr, 26);
    fda->setObjectName(QStringLiteral("settings.revealFolders"));
    connect(fda, &QPushButton::clicked, this, [&model] { model.revealUnreadableFolders(); });
  }
  DSPillButton* photos = DSPillButton::scroll(QStringLiteral("打开系统相册权限设置"), nullptr, 26);
  connect(photos, &QPushButton::clicked, this, [&model] { model.openPhotosPrivacySettings(); });
  recheck_ = DSPillButton::scroll(model.isCheckingPermissions() ? QStringLiteral("正在检查…") : QStringLiteral("重新检查"),
                                  nullptr, 26);
  recheck_->setEnabled(!model.isCheckingPermissions());
  connect(recheck_, &QPushButton::clicked, this, [&model] { model.recheckPermissions(); });
  if (fda) buttons->addWidget(fda);
  buttons->addWidget(photos);
  buttons->addWidget(recheck_);
  buttons->addStretch(1);
  body->addLayout(buttons);
  if (const auto& notice = model.permissionNotice()) {
    ToneLabel* line = text(*notice, 10.5, QFont::Normal, DS::System::secondaryLabel);
    line->setObjectName(QStringLiteral("settings.permissionNotice"));
    body->addWidget(line);
  }
  ToneLabel* service = text(model.serviceLine(), 10.5, QFont::Normal, DS::System::secondaryLabel, false);
  service->setFont(DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced));
  service->setObjectName(QStringLiteral("settings.serviceLine"));
  body->addLayout(labelledRow(QStringLiteral("本地服务"), service));
  page->addWidget(permissions);

  auto* data = new SettingsFormSection(
      QStringLiteral("数据"),
      QStringLiteral("照片索引、缩略图与设置都保存在这台电脑上；只有在「联网服务」中开启的地图瓦片、地点搜索、路线与地标，"
                     "以及读取系统相册中尚未下载到本机的原图时，才会联网。"));
  auto* dataButtons = new QHBoxLayout;
  dataButtons->setSpacing(10);
  NativeEngine& engine = model.engine();
  DSPillButton* folder = DSPillButton::scroll(QStringLiteral("显示数据目录"), nullptr, 26);
  connect(folder, &QPushButton::clicked, this, [&engine] { engine.openDataFolder(); });
  DSPillButton* log = DSPillButton::scroll(QStringLiteral("查看本地服务日志"), nullptr, 26);
  connect(log, &QPushButton::clicked, this, [&engine] { engine.revealServerLog(); });
  diagnostics_ = DSPillButton::scroll(QStringLiteral("导出启动诊断…"), nullptr, 26);
  connect(diagnostics_, &QPushButton::clicked, this, [&engine] { engine.exportStartupDiagnostics(); });
  dataButtons->addWidget(folder);
  dataButtons->addWidget(log);
  dataButtons->addWidget(diagnostics_);
  dataButtons->addStretch(1);
  data->body()->addLayout(dataButtons);
  page->addWidget(data);
  page->addStretch(1);
}
