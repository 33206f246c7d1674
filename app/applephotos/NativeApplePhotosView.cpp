#include "NativeApplePhotosView.h"

#include "applephotos/ApplePhotoGapHeroCard.h"
#include "applephotos/ApplePhotoGroupCard.h"
#include "applephotos/NativeApplePhotosStore.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "core/NativeEngine.h"
#include "core/ServiceHttp.h"
#include "core/UiLocale.h"
#include "core/WorkspaceRegistry.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/DSSegmentedControl.h"
#include "design/NativePageHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The list scrolled this far folds the group panel away; back at the top it opens again.
constexpr int kFoldOffset = 40;

}  // namespace

NativeApplePhotosStore& NativeApplePhotosView::storeOf(WorkspaceContext& context) {
  return context.store<NativeApplePhotosStore>(
      [&context] { return NativeApplePhotosStore::forProgram(context.engine.baseURL()); });
}

void NativeApplePhotosView::registerWorkspace(WorkspaceRegistry& registry) {
  registry.registerWorkspace(
      NativeTab::applePhotos,
      {.build = [](WorkspaceContext& c) -> QWidget* { return new NativeApplePhotosView(storeOf(c)); },
       .load = [](WorkspaceContext& c) { storeOf(c).loadInitialIfNeeded(); },
       .ready = [](WorkspaceContext& c) { storeOf(c).loadInitialIfNeeded(); },
       .subtitle = [](WorkspaceContext& c) { return storeOf(c).statusText(); },
       .indexChanged =
           [](WorkspaceContext& c, const WorkspaceRegistry::IndexChange& change) {
             if (auto* store = c.existingStore<NativeApplePhotosStore>(); store && change.inFront) store->refreshAll();
           }});
}

NativeApplePhotosView::NativeApplePhotosView(NativeApplePhotosStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("applePhotos.page"));
  header_ = new NativePageHeader(QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("系统相册"), store_.subtitle(), {}, this);
  scanButton_ = DSPillButton::primary(QStringLiteral("开始扫描"), this, 29);
  scanButton_->setSymbol(QStringLiteral("arrow.clockwise"));
  rawButton_ = DSPillButton::secondary(QStringLiteral("跳过 RAW"), this, 29, store_.skipsRAW());
  settingsButton_ = DSPillButton::secondary(QStringLiteral("打开系统设置"), this, 29);
  settingsButton_->setObjectName(QStringLiteral("applePhotos.openSettings"));
  settingsButton_->setFocusPolicy(Qt::NoFocus);
  modeSwitch_ = new DSSegmentedControl(QStringList{title(ApplePhotoGroupMode::Month), title(ApplePhotoGroupMode::Folder)}, this);
  modeSwitch_->setControlHeight(28);
  modeSwitch_->setEqualWidth(true);
  modeSwitch_->setSelection(title(ApplePhotoGroupMode::Month));
  for (QWidget* control : std::initializer_list<QWidget*>{scanButton_, rawButton_, modeSwitch_}) control->setFocusPolicy(Qt::NoFocus);

  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("applePhotos.summary"));
  summary_->setFont(DS::Font::system(13, QFont::DemiBold));
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("applePhotos.message"));
  message_->setWordWrap(true);
  message_->setFont(DS::Font::system(12));
  scope_ = new QLabel(this);
  scope_->setFont(DS::Font::system(12));

  handoffBanner_ = new QWidget(this);
  handoffBanner_->setObjectName(QStringLiteral("applePhotos.handoffBanner"));
  handoffText_ = new QLabel(handoffBanner_);
  handoffText_->setWordWrap(true);
  handoffText_->setFont(DS::Font::system(12.5, QFont::DemiBold));
  auto* leave = DSPillButton::secondary(QStringLiteral("退出流转"), handoffBanner_, 26);
  leave->setFocusPolicy(Qt::NoFocus);
  auto* bannerLayout = new QHBoxLayout(handoffBanner_);
  bannerLayout->setContentsMargins(0, 0, 0, 0);
  bannerLayout->addWidget(handoffText_, 1);
  bannerLayout->addWidget(leave);
  connect(leave, &DSPillButton::clicked, this, [this] { store_.clearHandoffScope(); });

  groupStrip_ = new QWidget;
  groupLayout_ = new QHBoxLayout(groupStrip_);
  groupLayout_->setContentsMargins(0, 0, 0, 0);
  groupLayout_->setSpacing(12);
  groupPanel_ = new QWidget(this);
  groupPanel_->setObjectName(QStringLiteral("applePhotos.groupPanel"));
  auto* panelTitle = new QLabel(QStringLiteral("按组补齐"), groupPanel_);
  panelTitle->setFont(DS::Font::system(12, QFont::DemiBold));
  auto* panelCaption = new QLabel(QStringLiteral("支持按时间段或文件夹整组导入"), groupPanel_);
  panelCaption->setFont(DS::Font::system(10));
  analysis_ = new QLabel(groupPanel_);
  analysis_->setFont(DS::Font::system(9.5, QFont::Medium, DS::Font::Design::Monospaced));
  noGroups_ = new QLabel(groupPanel_);
  noGroups_->setFont(DS::Font::system(10.5));
  noGroups_->setFixedHeight(100);
  noGroups_->setContentsMargins(13, 0, 13, 0);
  groupArea_ = new QScrollArea(groupPanel_);
  groupArea_->setWidget(groupStrip_);
  groupArea_->setWidgetResizable(true);
  groupArea_->setFrameShape(QFrame::NoFrame);
  groupArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  groupArea_->setFixedHeight(ApplePhotoGroupCard::kHeight + 6);
  groupArea_->setFocusPolicy(Qt::NoFocus);
  auto* panelHeader = new QHBoxLayout;
  panelHeader->setSpacing(9);
  panelHeader->addWidget(panelTitle);
  panelHeader->addWidget(panelCaption);
  panelHeader->addStretch();
  panelHeader->addWidget(analysis_);
  panelHeader->addWidget(modeSwitch_);
  auto* panelLayout = new QVBoxLayout(groupPanel_);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(9);
  panelLayout->addLayout(panelHeader);
  panelLayout->addWidget(groupArea_);
  panelLayout->addWidget(noGroups_);
  hero_ = new ApplePhotoGapHeroCard(store_, this);

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("applePhotos.list"));
  list_->setUniformItemSizes(true);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setFont(DS::Font::system(12.5));

  auto* tools = new QHBoxLayout;
  tools->addWidget(scanButton_);
  tools->addWidget(rawButton_);
  tools->addWidget(settingsButton_);
  tools->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 18, 24, 12);
  layout->setSpacing(10);
  layout->addWidget(header_);
  layout->addLayout(tools);
  layout->addWidget(hero_);
  layout->addWidget(summary_);
  layout->addWidget(message_);
  layout->addWidget(handoffBanner_);
  layout->addWidget(groupPanel_);
  layout->addWidget(scope_);
  layout->addWidget(list_, 1);

  connect(scanButton_, &DSPillButton::clicked, this, [this] { store_.scanPhotoLibraryTask(); });
  connect(settingsButton_, &DSPillButton::clicked, this, [] { NativeApplePhotosStore::openSystemPhotoSettings(); });
  connect(rawButton_, &DSPillButton::clicked, this, [this] { store_.setSkipsRAW(!store_.skipsRAW()); });
  connect(modeSwitch_, &DSSegmentedControl::selectionChanged, this, [this](const QVariant& option) {
    setMode(option.toString() == title(ApplePhotoGroupMode::Folder) ? ApplePhotoGroupMode::Folder : ApplePhotoGroupMode::Month);
  });
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (value > kFoldOffset) groupPanel_->setVisible(false);
    if (value == 0) groupPanel_->setVisible(store_.ready() && !store_.activeHandoffToken());
    // Near the end the next page is asked for.
    if (openedGroupId_.isEmpty() && value >= list_->verticalScrollBar()->maximum() - 4) store_.loadMore();
  });
  connect(&store_, &NativeApplePhotosStore::changed, this, &NativeApplePhotosView::refresh);
  connect(&CrossModuleHandoffCoordinator::shared(), &CrossModuleHandoffCoordinator::activeHandoffsChanged, this,
          &NativeApplePhotosView::takeIncomingHandoff);
  refresh();
  takeIncomingHandoff();
}

void NativeApplePhotosView::takeIncomingHandoff() {
  const auto token = CrossModuleHandoffCoordinator::shared().token(HandoffTarget::applePhotos);
  if (!token || (store_.activeHandoffToken() && store_.activeHandoffToken()->id == token->id)) return;
  store_.loadHandoffScope(*token);
}

bool NativeApplePhotosView::isGroupPanelFolded() const { return groupPanel_->isHidden(); }

void NativeApplePhotosView::setMode(ApplePhotoGroupMode mode) {
  if (mode_ == mode) return;
  mode_ = mode;
  modeSwitch_->setSelection(title(mode));
  openedGroupId_.clear();
  rebuildGroups();
  rebuildList();
}

void NativeApplePhotosView::openGroup(const QString& groupId) {
  // A second click on the open card shows everything again.
  openedGroupId_ = openedGroupId_ == groupId ? QString() : groupId;
  for (ApplePhotoGroupCard* card : cards_) card->setSelected(card->group().id == openedGroupId_);
  rebuildList();
}

void NativeApplePhotosView::refresh() {
  header_->setSubtitle(store_.subtitle());
  scanButton_->setText(store_.isScanning() ? QStringLiteral("正在扫描…")
                                           : (store_.ready() ? QStringLiteral("重新扫描") : QStringLiteral("开始扫描")));
  scanButton_->setEnabled(!store_.isScanning() && !store_.isImporting());
  rawButton_->setActive(store_.skipsRAW());
  settingsButton_->setVisible(store_.permissionDenied());
  const QLocale locale = UiLocale::locale();
  const bool normal = store_.ready() && !store_.isScanning() && !store_.activeHandoffToken() &&
                      (!store_.items().empty() || store_.total() != 0);
  hero_->setVisible(normal);
  hero_->update();
  summary_->setVisible(!normal);
  analysis_->setVisible(store_.isAnalyzingAll());
  analysis_->setText(QStringLiteral("分析 %1 / %2").arg(locale.toString(store_.analysisProgress()), locale.toString(store_.total())));
  noGroups_->setText(store_.isAnalyzingAll() ? QStringLiteral("正在按时间和文件夹分组…") : QStringLiteral("暂无可用分组"));
  summary_->setText(store_.ready() ? QStringLiteral("系统相册 %1 张 · 本地 %2 张，其中 %3% 已在系统相册 · 待导入 %4 张")
                                         .arg(locale.toString(store_.assetCount()), locale.toString(store_.localCount()))
                                         .arg(store_.matchedPercent())
                                         .arg(locale.toString(store_.allImportCount().value_or(store_.total())))
                                   : store_.statusText());
  QString message;
  QColor color = DS::System::secondaryLabel.current();
  if (const auto& block = store_.importBlockReason()) {
    message = block->message();
    color = DS::System::orange.current();
  } else if (const auto& error = store_.errorMessage()) {
    message = *error;
    color = DS::Color::danger.current();
  } else if (const auto& notice = store_.notice()) {
    message = *notice;
  }
  message_->setText(message);
  message_->setVisible(!message.isEmpty());
  QPalette palette = message_->palette();
  palette.setColor(QPalette::WindowText, color);
  message_->setPalette(palette);

  const auto& token = store_.activeHandoffToken();
  handoffBanner_->setVisible(token.has_value());
  if (token) {
    const qint64 scoped = store_.handoffScopedItems() ? store_.importCount(*store_.handoffScopedItems()) : 0;
    QString text = QStringLiteral("流转集合 · 来自%1 · %2 张待导入").arg(HandoffSources::title(token->source)).arg(scoped);
    if (!store_.handoffExcludedSummary().isEmpty()) text += QStringLiteral(" · ") + store_.handoffExcludedSummary();
    handoffText_->setText(text);
  }

  if (store_.gridRevision() != shownRevision_ || store_.skipsRAW() != shownSkipsRAW_) {
    shownRevision_ = store_.gridRevision();
    shownSkipsRAW_ = store_.skipsRAW();
    rebuildGroups();
    rebuildList();
  }
}

void NativeApplePhotosView::rebuildGroups() {
  for (ApplePhotoGroupCard* card : cards_) {
    card->hide();
    card->setParent(nullptr);
    card->deleteLater();
  }
  cards_.clear();
  while (QLayoutItem* item = groupLayout_->takeAt(0)) delete item;
  const auto& groups = mode_ == ApplePhotoGroupMode::Month ? store_.monthGroups() : store_.folderGroups();
  const QUrl base = store_.baseUrl();
  const auto thumbnailUrl = [base](const QString& path) {
    return ServiceHttp::endpoint(base, QStringLiteral("api/thumbnail"),
                                 {{QStringLiteral("path"), path}, {QStringLiteral("size"), QString::number(ApplePhotoGroupCard::kThumbnailSize)}});
  };
  for (const ApplePhotoGroup& group : groups) {
    auto* card = new ApplePhotoGroupCard(group, store_.importCount(group), thumbnailUrl, groupStrip_);
    card->setSelected(group.id == openedGroupId_);
    connect(card, &ApplePhotoGroupCard::clicked, this, &NativeApplePhotosView::openGroup);
    groupLayout_->addWidget(card);
    cards_.push_back(card);
  }
  groupLayout_->addStretch();
  if (!openedGroupId_.isEmpty() && !store_.group(openedGroupId_, mode_)) openedGroupId_.clear();
  groupArea_->setVisible(!cards_.empty());
  noGroups_->setVisible(cards_.empty());
  groupPanel_->setVisible(store_.ready() && !store_.activeHandoffToken() && list_->verticalScrollBar()->value() <= kFoldOffset);
}

std::vector<ApplePhotoItem> NativeApplePhotosView::listedItems() const {
  const auto withoutHiddenRAW = [this](const std::vector<ApplePhotoItem>& all) {
    std::vector<ApplePhotoItem> items;
    for (const ApplePhotoItem& item : all) {
      if (!store_.skipsRAW() || !item.isRAWFile()) items.push_back(item);
    }
    return items;
  };
  // A handed set shows alone.
  if (const auto& scoped = store_.handoffScopedItems()) return withoutHiddenRAW(*scoped);
  const ApplePhotoGroup* group = openedGroupId_.isEmpty() ? nullptr : store_.group(openedGroupId_, mode_);
  if (!group) return store_.visibleItems();
  return withoutHiddenRAW(group->items);
}

void NativeApplePhotosView::rebuildList() {
  const ApplePhotoGroup* group = openedGroupId_.isEmpty() ? nullptr : store_.group(openedGroupId_, mode_);
  scope_->setText(store_.activeHandoffToken() ? QStringLiteral("流转集合中尚未导入的照片")
                  : group                     ? QStringLiteral("仅显示「%1」· 再次点击卡片显示全部").arg(group->title)
                                              : QStringLiteral("全部未导入的照片"));
  const int keep = list_->verticalScrollBar()->value();
  list_->clear();
  for (const ApplePhotoItem& item : listedItems()) {
    QStringList parts{item.fileName, item.pixelText(), item.sizeText(), item.timeText(), item.sourceText()};
    if (const auto badge = item.mediaBadgeText()) parts.insert(1, *badge);
    auto* row = new QListWidgetItem(parts.join(QStringLiteral("  ·  ")), list_);
    row->setToolTip(item.filePath);
  }
  list_->verticalScrollBar()->setValue(keep);
}
