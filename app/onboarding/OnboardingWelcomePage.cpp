/*
 * Lays out a page from the model's state at construction: a hero row, a card for trying one
 * folder, and a note on local processing. The constructor connects to no signal of the model, so a
 * newly picked folder or a started scan shows up only when the page is built again. The folder
 * button runs the owner's callback, while the start button calls the model directly. That
 * connection holds the model by reference, so the model must outlive the page.
 */
#include "OnboardingWelcomePage.h"

#include "OnboardingGuideModel.h"
#include "OnboardingPageParts.h"
#include "OnboardingPanel.h"
#include "OnboardingPill.h"

#include "design/DS.h"
#include "design/DSElidedLabel.h"
#include "design/DSPillButton.h"
#include "design/ToneLabel.h"
#include "gallery/GallerySymbolView.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace OnboardingPageParts;

OnboardingWelcomePage::OnboardingWelcomePage(OnboardingGuideModel& model, std::function<void()> chooseFolder,
                                             QWidget* parent)
    : QWidget(parent) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(16);

  // Hero.
  auto* hero = new QHBoxLayout;
  hero->setSpacing(16);
  QWidget* icon = appIcon(64, 16);
  auto* shadow = new QGraphicsDropShadowEffect(icon);
  shadow->setBlurRadius(20);
  shadow->setOffset(0, 4);
  // The effect stores a plain colour, so the tone is resolved once here. The icon takes ownership
  // of the effect in the next call.
  shadow->setColor(DS::Color::ambientShadow.current());
  icon->setGraphicsEffect(shadow);
  hero->addWidget(icon, 0, Qt::AlignVCenter);
  // The stretch of 1 gives the heading all the width the icon leaves, which its long text needs
  // for wrapping.
  hero->addWidget(heading(QStringLiteral("第 1 步 · 欢迎与快速试用"), QStringLiteral("先选一个照片文件夹试用 Orvane"),
                          QStringLiteral("按拍摄时间倒序汇总本机与外接盘照片，同名 JPG 与 RAW 自动成组，索引与缩略图保存在本机，不改动原文件。"),
                          12.5),
                  1);
  page->addLayout(hero);

  // Trial card.
  auto* card = new OnboardingPanel(DSSurface::card(DS::Radius::card, false));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(11);
  auto* title = new QHBoxLayout;
  title->setSpacing(8);
  title->addWidget(new GallerySymbolView(QStringLiteral("folder.badge.plus"), 14, DS::Color::accent, QSize(17, 17)));
  title->addWidget(text(QStringLiteral("推荐首次试用：指定一个目录"), 13.5, QFont::DemiBold, DS::System::label, false));
  title->addStretch(1);
  title->addWidget(new OnboardingPill(QStringLiteral("选目录即可用 · 取消不扫描"), DS::Font::system(10.5, QFont::Medium),
                                      DS::System::secondaryLabel, DS::Color::subtleFill, 8, 3));
  column->addLayout(title);
  column->addWidget(text(QStringLiteral("第一次使用建议先选一个包含几十到几百张照片的文件夹体验浏览与筛选。选完目录不会自动开始，只有你点击「开始扫描」后才会建立索引。"),
                         12, QFont::Normal, DS::System::secondaryLabel));

  // An empty path is the sole sign that no folder is chosen. This one flag picks the symbol, the
  // name, the path line and the button caption, and it also gates the start button, so the parts
  // of the card cannot disagree.
  const bool hasFolder = !model.scanFolderPath().isEmpty();
  auto* folderRow = new OnboardingPanel(10, DS::Color::subtleFill, DS::Color::hairline, 0.75);
  auto* row = new QHBoxLayout(folderRow);
  row->setContentsMargins(12, 9, 12, 9);
  row->setSpacing(10);
  row->addWidget(new GallerySymbolView(hasFolder ? QStringLiteral("folder.fill") : QStringLiteral("folder"), 13,
                                       hasFolder ? DS::Color::accent : DS::System::secondaryLabel, QSize(16, 16)));
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  ToneLabel* name = text(hasFolder ? model.selectedFolderName() : QStringLiteral("尚未选择试用文件夹"), 12.5,
                         QFont::DemiBold, DS::System::label, false);
  // The object names let findChild reach these labels, whose text differs between the two states.
  name->setObjectName(QStringLiteral("onboarding.folderName"));
  // The path is cut in the middle at the width the row really leaves it, at every size of the guide.
  auto* path = new DSElidedLabel(hasFolder ? Qt::ElideMiddle : Qt::ElideRight);
  path->setObjectName(QStringLiteral("onboarding.folderPath"));
  // Only a real path is set in the monospaced face; the hint shown without a folder is ordinary
  // prose.
  path->setFont(hasFolder ? DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced)
                          : DS::Font::system(10.5));
  path->setTone(DS::System::secondaryLabel);
  path->setFullText(hasFolder ? model.scanFolderPath()
                              : QStringLiteral("点右侧按钮挑选目录；取消会留在当前引导，不会发起扫描"));
  // Ignored takes the text's own width out of the layout's reckoning. A long path therefore cannot
  // widen the row or the guide; the label receives what is left and elides to that.
  path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // The tooltip keeps the whole path readable when its middle is cut. The hint needs none, so it
  // is set only with a folder.
  if (hasFolder) path->setToolTip(model.scanFolderPath());
  names->addWidget(name);
  names->addWidget(path);
  row->addLayout(names, 1);
  row->addSpacing(8);
  column->addWidget(folderRow);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  folderButton_ = DSPillButton::secondary(hasFolder ? QStringLiteral("更换文件夹…") : QStringLiteral("选择试用文件夹…"));
  folderButton_->setSymbol(QStringLiteral("folder"));
  // The callback is captured by copy because the constructor's parameter is gone by the time of a
  // click. An empty function is accepted and makes the click do nothing.
  connect(folderButton_, &QPushButton::clicked, this, [chooseFolder] {
    if (chooseFolder) chooseFolder();
  });
  // An earlier scan in this session changes only the caption; it does not stop the same folder
  // from being scanned again.
  startButton_ = DSPillButton::primary(model.didStartScanInSession() ? QStringLiteral("再次扫描此文件夹")
                                                                     : QStringLiteral("开始扫描此文件夹"));
  startButton_->setSymbol(QStringLiteral("sparkles"));
  // Both conditions are needed: without a folder there is no path to scan, and without a ready
  // service nothing to run it. They are evaluated once, when the page is built.
  enableOrDim(startButton_, hasFolder && model.serviceIsReady());
  // The path is read from the model at the click, not copied at construction, so the scan uses the
  // folder the model holds at that moment.
  connect(startButton_, &QPushButton::clicked, this,
          [&model] { model.startExplicitScan(QStringLiteral("custom"), model.scanFolderPath()); });
  buttons->addWidget(folderButton_);
  buttons->addWidget(startButton_);
  buttons->addStretch(1);
  column->addLayout(buttons);
  // A null result means there is no message, and the card then gets no extra row or spacing.
  if (QWidget* message = messageLine(model)) column->addWidget(message);
  page->addWidget(card);

  // Local processing.
  auto* local = new OnboardingPanel(12, DS::Color::subtleFill, DS::Color::hairline, 0.7);
  auto* localRow = new QHBoxLayout(local);
  localRow->setContentsMargins(12, 12, 12, 12);
  localRow->setSpacing(10);
  auto* shield = new GallerySymbolView(QStringLiteral("network.badge.shield.half.filled"), 14, DS::Color::info, QSize(17, 17));
  localRow->addWidget(shield, 0, Qt::AlignTop);
  auto* localText = new QVBoxLayout;
  localText->setSpacing(3);
  localText->addWidget(text(QStringLiteral("本地处理与联网边界"), 12, QFont::DemiBold, DS::System::label, false));
  localText->addWidget(text(QStringLiteral("照片库扫描、缩略图、重复与连拍分析都在这台电脑上完成，不会上传照片文件本身；只有地图的全球地点搜索，以及读取系统相册中尚未下载到本机的原图时，可能需要联网。"),
                            11.5, QFont::Normal, DS::System::secondaryLabel));
  localRow->addLayout(localText, 1);
  page->addWidget(local);
  // The stretch takes the spare height, so the blocks stay at the top and keep their spacing in a
  // tall window.
  page->addStretch(1);
}
