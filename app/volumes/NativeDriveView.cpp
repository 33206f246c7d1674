#include "volumes/NativeDriveView.h"

#include "core/Clock.h"
#include "core/NativeEngine.h"
#include "core/WorkspacePresenter.h"
#include "core/WorkspaceRegistry.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSConfirmBox.h"
#include "design/DSDisabledReason.h"
#include "design/DSHairline.h"
#include "design/DSInk.h"
#include "design/DSPillButton.h"
#include "design/DSScaleFadeEffect.h"
#include "design/DSSpringValue.h"
#include "design/SymbolRegistry.h"
#include "design/NativePageHeader.h"
#include "design/NativeSectionHeader.h"
#include "volumes/CardIngestModule.h"
#include "volumes/DriveActionToast.h"
#include "volumes/DriveFindingsList.h"
#include "volumes/DriveFormat.h"
#include "volumes/DriveHealthCard.h"
#include "volumes/DriveNoteCard.h"
#include "volumes/DrivePaint.h"
#include "volumes/DriveRiskList.h"
#include "volumes/DriveVolumeCard.h"
#include "volumes/NativeDriveStore.h"

#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QVariantAnimation>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

NativeDriveStore& driveStore(WorkspaceContext& c) {
  return c.store<NativeDriveStore>([&c] {
    auto* store = new NativeDriveStore(c.engine.baseURL(), Clock::system());
    // The window's subtitle counts the connected drives.
    QObject::connect(store, &NativeDriveStore::changed, &c.storeOwner, [refresh = c.refreshTitles] {
      if (refresh) refresh();
    });
    return store;
  });
}

QWidget* section(QWidget* parent, QVBoxLayout*& layout) {
  auto* widget = new QWidget(parent);
  layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  return widget;
}

// Entrance: each card waits faded and a little lower, then eases into place `delayMs` after
// the page's first load, `dy` points of rise in `seconds`. The effect goes when it is done, so
// the section draws (and grows) as any other widget.
struct Entrance {
  QWidget* widget;
  qreal dy;
  qreal seconds;
  int delayMs;
};

void hideForEntrance(const Entrance& e) {
  auto* effect = new DSScaleFadeEffect(e.widget);
  effect->setOpacity(0);
  effect->setOffset(QPointF(0, e.dy));
  e.widget->setGraphicsEffect(effect);
}

void enterNow(const Entrance& e) {
  auto* effect = qobject_cast<DSScaleFadeEffect*>(e.widget->graphicsEffect());
  if (!effect) return;
  QWidget* widget = e.widget;
  const qreal dy = e.dy;
  const DSAnimation motion = DSAnimation::easeOut(e.seconds);
  auto* animation = new QVariantAnimation(effect);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  animation->setDuration(motion.durationMs());
  animation->setEasingCurve(motion.easing());
  QObject::connect(animation, &QVariantAnimation::valueChanged, effect, [effect, dy](const QVariant& v) {
    const qreal t = v.toReal();
    effect->setOpacity(t);
    effect->setOffset(QPointF(0, dy * (1 - t)));
  });
  QObject::connect(animation, &QVariantAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
  QTimer::singleShot(e.delayMs, animation, [animation] { animation->start(); });
}

}  // namespace

NativeDriveView::NativeDriveView(NativeDriveStore& store, Actions actions, QWidget* parent)
    : QWidget(parent), store_(store), actions_(std::move(actions)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  header_ = new NativePageHeader(QStringLiteral("externaldrive"), QStringLiteral("外接硬盘"),
                                 QStringLiteral("设置硬盘用途，查看照片索引与内容匹配"));
  ingest_ = DSPillButton::primary(QStringLiteral("储存卡入库"), header_, 28);
  ingest_->setSymbol(QStringLiteral("sdcard"));
  verify_ = DSPillButton::secondary(QStringLiteral("核对内容"), header_, 28);
  verify_->setSymbol(QStringLiteral("checkmark.seal"));
  refresh_ = DSPillButton::secondary(QStringLiteral("刷新"), header_, 28);
  refresh_->setSymbol(QStringLiteral("arrow.clockwise"));
  header_->addTrailing(ingest_);
  header_->addTrailing(verify_);
  header_->addTrailing(refresh_);
  connect(ingest_, &QPushButton::clicked, this, [this] {
    if (actions_.openCardIngest) actions_.openCardIngest();
  });
  connect(verify_, &QPushButton::clicked, this, [this] { store_.verifyContent(); });
  connect(refresh_, &QPushButton::clicked, this, [this] { store_.refresh(); });
  column->addWidget(header_);
  column->addWidget(new DSHairline(this));

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* outer = new QWidget;
  auto* centring = new QHBoxLayout(outer);
  centring->setContentsMargins(static_cast<int>(DS::Layout::pageH), static_cast<int>(DS::Layout::pageV),
                               static_cast<int>(DS::Layout::pageH), 34);
  content_ = new QWidget(outer);
  content_->setMaximumWidth(static_cast<int>(DS::Layout::maxContentWidth));
  centring->addWidget(content_);
  auto* stack = new QVBoxLayout(content_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(static_cast<int>(DS::Layout::sectionSpacing));
  scroll->setWidget(outer);
  scroll->viewport()->setAutoFillBackground(false);
  outer->setAutoFillBackground(false);
  column->addWidget(scroll, 1);

  health_ = new DriveHealthCard(content_);
  stack->addWidget(health_);

  QVBoxLayout* volumes = nullptr;
  volumesSection_ = section(content_, volumes);
  volumes->addWidget(new NativeSectionHeader(QStringLiteral("硬盘"), QStringLiteral("容量与索引"),
                                             QStringLiteral("硬盘用途会随卷标识保存。扫描为只读，不改动原文件。")));
  roleErrorRow_ = new QWidget(volumesSection_);
  roleErrorIcon_ = new QLabel(roleErrorRow_);
  roleErrorIcon_->setFixedSize(14, 14);
  DSInk::follow(roleErrorIcon_, [this] {
    roleErrorIcon_->setPixmap(SymbolRegistry::pixmap(QStringLiteral("exclamationmark.circle"), 14,
                                                     DrivePaint::color(DS::System::secondaryLabel), devicePixelRatioF()));
  });
  roleError_ = new QLabel(roleErrorRow_);
  DSInk::set(roleError_, DS::System::secondaryLabel);
  roleError_->setFont(DS::Font::body());
  roleError_->setWordWrap(true);
  {
    auto* row = new QHBoxLayout(roleErrorRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(roleErrorIcon_, 0, Qt::AlignTop);
    row->addWidget(roleError_, 1);
  }
  volumes->addWidget(roleErrorRow_);
  auto* cards = new QWidget(volumesSection_);
  cardsLayout_ = new QVBoxLayout(cards);
  cardsLayout_->setContentsMargins(0, 0, 0, 0);
  cardsLayout_->setSpacing(10);
  volumes->addWidget(cards);
  emptyDrive_ = new DriveNoteCard(DriveNoteCard::Kind::EmptyDrive, volumesSection_);
  emptyDrive_->setTexts({}, QStringLiteral("未检测到外接硬盘"), QStringLiteral("接入后可查看容量、扫描索引与备份状态。"));
  volumes->addWidget(emptyDrive_);
  loadError_ = new DriveNoteCard(DriveNoteCard::Kind::LoadError, volumesSection_);
  connect(loadError_->button(), &QPushButton::clicked, this, [this] { store_.refresh(); });
  volumes->addWidget(loadError_);
  stack->addWidget(volumesSection_);

  // What the last content check found goes beside the gap: both name files to look after.
  QVBoxLayout* findings = nullptr;
  findingsSection_ = section(content_, findings);
  findings->addWidget(new NativeSectionHeader(
      QStringLiteral("核对"), QStringLiteral("内容与记录不符或无法读取的文件"),
      QStringLiteral("每次核对都会列出，直到原文件恢复，或重新扫描所在文件夹以接受改动。")));
  findingsList_ = new DriveFindingsList(findingsSection_);
  findings->addWidget(findingsList_);
  connect(findingsList_, &DriveFindingsList::revealFailed, &store_, &NativeDriveStore::showActionMessage);
  stack->addWidget(findingsSection_);

  QVBoxLayout* gap = nullptr;
  gapSection_ = section(content_, gap);
  gapHeader_ = new NativeSectionHeader(QStringLiteral("缺口"), QStringLiteral("外接盘无索引匹配的照片"),
                                       QStringLiteral("根据现有内容哈希按文件夹汇总，最多显示 8 个。"));
  gapTrailing_ = new QLabel(gapHeader_);
  DSInk::set(gapTrailing_, DS::System::secondaryLabel);
  gapTrailing_->setFont(DS::Font::system(11, QFont::Medium));
  gapHeader_->addTrailing(gapTrailing_);
  gap->addWidget(gapHeader_);
  gapEmpty_ = new DriveNoteCard(DriveNoteCard::Kind::GapEmpty, gapSection_);
  gap->addWidget(gapEmpty_);
  riskList_ = new DriveRiskList(gapSection_);
  gap->addWidget(riskList_);
  connect(riskList_, &DriveRiskList::openFailed, &store_, &NativeDriveStore::showActionMessage);
  stack->addWidget(gapSection_);

  callout_ = new DriveNoteCard(DriveNoteCard::Kind::Callout, content_);
  connect(callout_->button(), &QPushButton::clicked, this, [this] {
    if (actions_.openDuplicates) actions_.openDuplicates();
  });
  stack->addWidget(callout_);
  methodology_ = new DriveNoteCard(DriveNoteCard::Kind::Methodology, content_);
  stack->addWidget(methodology_);
  stack->addStretch(1);

  toast_ = new DriveActionToast(this);
  toast_->hide();
  toastEffect_ = new DSScaleFadeEffect(toast_);
  toast_->setGraphicsEffect(toastEffect_);
  toastShown_ = new DSSpringValue(DSAnimation::spring(0.28, 0.85), [this] { placeToast(); }, this);

  connect(&store_, &NativeDriveStore::changed, this, &NativeDriveView::sync);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] {
    syncVolumes();
    update();
  });
  sync();
}

QString NativeDriveView::headerBadge() const {
  const qint64 mounted = store_.summary().mountedVolumes;
  return mounted >= 1 ? QString::number(mounted) + QStringLiteral(" 块已连接") : QString();
}

QString NativeDriveView::gapTrailingText() const {
  const DriveSummary s = store_.summary();
  return DriveFormat::grouped(s.localOnlyGroups) + QStringLiteral(" 张唯一照片 · ") + DriveFormat::bytes(s.localOnlyBytes);
}

QString NativeDriveView::roleErrorText() const {
  if (store_.roleSaveError()) return *store_.roleSaveError();
  if (store_.overview() && store_.overview()->roleError) return *store_.overview()->roleError;
  return {};
}

void NativeDriveView::sync() {
  const DriveSummary s = store_.summary();
  header_->setBadge(headerBadge());
  const bool scanning = store_.scanningVolumeId().has_value();
  DSDisabledReason::apply(*verify_, DSDisabledReason::first({
                                        {store_.isVerifying(), QStringLiteral("正在核对内容")},
                                        {scanning, QStringLiteral("硬盘扫描结束后才能核对内容")},
                                        {s.mountedVolumes == 0, QStringLiteral("没有连接外接硬盘：连接后才能核对内容")},
                                    }));
  DSDisabledReason::apply(*refresh_, DSDisabledReason::first({
                                         {store_.isLoading(), QStringLiteral("正在刷新")},
                                         {scanning, QStringLiteral("硬盘扫描结束后才能刷新")},
                                     }));

  health_->setState({s, store_.isVerifying(), store_.verifyProgress(), store_.verifyMessage()});

  const QString roleError = roleErrorText();
  roleErrorRow_->setVisible(!roleError.isEmpty());
  roleError_->setText(roleError);
  syncVolumes();

  const std::optional<DriveVerifyStatus>& checked = store_.lastVerification();
  findingsSection_->setVisible(checked && checked->hasFindings());
  if (checked && checked->hasFindings()) findingsList_->setFindings(*checked);

  gapTrailing_->setText(gapTrailingText());
  const std::vector<DriveFolderRisk> risks = store_.atRiskFolders();
  if (s.hashedPhotos == 0) {
    gapEmpty_->setTexts(QStringLiteral("checkmark.seal"), QStringLiteral("尚未完成比对"),
                        QStringLiteral("这里会列出索引中没有外接盘哈希匹配的本机照片。"));
  } else {
    gapEmpty_->setTexts(QStringLiteral("checkmark.seal.fill"), QStringLiteral("没有发现本机匹配缺口"),
                        QStringLiteral("外接盘匹配包括离线索引历史。上方概览显示已连接路径的匹配数。"));
  }
  const bool showRisks = s.hashedPhotos != 0 && !risks.empty();
  gapEmpty_->setVisible(!showRisks);
  riskList_->setVisible(showRisks);
  if (showRisks) riskList_->setFolders(risks);

  callout_->setVisible(s.crossDeviceDuplicateFiles >= 1);
  callout_->setTexts(QStringLiteral("square.on.square"), QStringLiteral("本机照片在外接盘索引中有匹配"),
                     DriveFormat::grouped(s.crossDeviceDuplicateFiles) + QStringLiteral(" 个本机副本 · ") +
                         DriveFormat::bytes(s.crossDeviceDuplicateBytes) +
                         QStringLiteral("。在「重复照片」中可切换核对范围。"));
  methodology_->setTexts(QStringLiteral("info.circle"), {},
                         QStringLiteral("索引中的内容哈希覆盖 %1 / %2 张照片（缺少哈希 %3 张）。匹配来自上次索引，显示连接状态时不会重新读取文件内容。")
                             .arg(DriveFormat::grouped(s.hashedPhotos), DriveFormat::grouped(s.indexedPhotos),
                                  DriveFormat::grouped(s.unhashedPhotos)));

  // The toast comes up from the bottom edge and goes back down there, fading; while it goes it
  // keeps the last message.
  if (store_.actionMessage()) {
    toast_->setMessage(*store_.actionMessage(), store_.scanningVolumeId().has_value() || store_.isVerifying());
    toast_->show();
    toast_->raise();
    toastShown_->setTarget(1, isVisible());
  } else {
    toastShown_->setTarget(0, isVisible() && toast_->isVisible());
  }
  placeToast();
}

void NativeDriveView::syncVolumes() {
  const std::vector<DriveVolume> volumes = store_.volumes();
  // A card per volume, kept while the list of ids stays the same.
  bool sameIds = volumes.size() == cards_.size();
  for (size_t i = 0; sameIds && i < volumes.size(); ++i) sameIds = cards_[i]->inputs().volume.id == volumes[i].id;
  if (!sameIds) {
    for (DriveVolumeCard* card : cards_) delete card;
    cards_.clear();
    for (const DriveVolume& volume : volumes) {
      const QString id = volume.id;
      auto find = [this, id]() -> std::optional<DriveVolume> {
        for (const DriveVolume& v : store_.volumes()) {
          if (v.id == id) return v;
        }
        return std::nullopt;
      };
      DriveVolumeCard::Callbacks callbacks{
          .onRoleChange = [this, find](DriveRole role) {
            if (const auto v = find()) store_.saveRole(role, *v);
          },
          .onScan = [this, find] {
            if (const auto v = find()) store_.scan(*v);
          },
          .onStop = [this] { store_.stopScan(); },
          .onEject = [this, find] {
            if (const auto v = find()) askEject(*v);
          }};
      auto* card = new DriveVolumeCard(std::move(callbacks));
      cardsLayout_->addWidget(card);
      cards_.push_back(card);
    }
  }
  for (size_t i = 0; i < volumes.size(); ++i) {
    const DriveVolume& v = volumes[i];
    const bool scanning = store_.scanningVolumeId() == v.id;
    cards_[i]->setInputs({v, scanning, scanning ? store_.scanProgress() : 0, store_.ejectingVolumeId() == v.id,
                          store_.savingRoleVolumeId() == v.id, store_.savingRoleVolumeId().has_value()});
  }
  // An overview that could not be read is not an empty machine.
  const bool failed = !store_.overview() && store_.loadError();
  loadError_->setVisible(failed);
  if (failed) {
    loadError_->setTexts(QStringLiteral("exclamationmark.circle"), QStringLiteral("读取硬盘概览失败"), *store_.loadError());
  }
  emptyDrive_->setVisible(volumes.empty() && !failed);
}

void NativeDriveView::askEject(const DriveVolume& volume) {
  if (ejectDialog_) ejectDialog_->deleteLater();
  QMessageBox* box = DSConfirmBox::make(
      {.title = QStringLiteral("安全推出「%1」？").arg(volume.name),
       .detail = QStringLiteral("会先等待读写结束，再卸载「%1」。正在复制或编辑时请先完成操作。").arg(volume.name),
       .action = QStringLiteral("安全推出")},
      this);
  ejectDialog_ = box;
  connect(box, &QMessageBox::finished, this, [this, box, volume] {
    if (!DSConfirmBox::confirmed(*box)) return;
    QPointer<NativeDriveView> page(this);
    store_.eject(volume, [page](bool success, const QString& message) {
      if (page && !success) page->showEjectError(message);
    });
  });
  box->open();
}

void NativeDriveView::showEjectError(const QString& message) {
  if (ejectAlert_) ejectAlert_->deleteLater();
  QMessageBox* alert = DSConfirmBox::make({.title = QStringLiteral("无法推出硬盘"),
                                           .detail = message,
                                           .action = QStringLiteral("好"),
                                           .cancel = QString(),
                                           .icon = QMessageBox::Warning},
                                          this);
  ejectAlert_ = alert;
  alert->open();
}

void NativeDriveView::placeToast() {
  const qreal shown = toastShown_->value();
  if (shown <= 0 && toastShown_->target() <= 0) {
    toast_->hide();
    return;
  }
  // The capsule 24 above the bottom edge; its shadow reaches further down.
  const QSize size = toast_->sizeHint();
  const qreal shadowBelow = size.height() - toast_->capsuleRect().bottom();
  const qreal rest = height() - 24 - size.height() + shadowBelow;
  toastEffect_->setOpacity(std::clamp<qreal>(shown, 0, 1));
  toast_->setGeometry((width() - size.width()) / 2, static_cast<int>(std::round(rest + (height() - rest) * (1 - shown))),
                      size.width(), size.height());
}

void NativeDriveView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeToast();
}

void NativeDriveView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  store_.setTabVisible(true);
  enter();
}

void NativeDriveView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  appeared_ = false;
  store_.setTabVisible(false);
}

void NativeDriveView::enter() {
  if (appeared_) return;
  appeared_ = true;
  QPointer<NativeDriveView> self(this);
  // The header and the note on method stay put.
  std::vector<Entrance> entrances{{health_, 8, 0.42, 0}, {volumesSection_, 10, 0.4, 50}, {gapSection_, 12, 0.4, 100},
                                  {callout_, 12, 0.4, 140}};
  for (const Entrance& e : entrances) hideForEntrance(e);
  auto start = [](QPointer<NativeDriveView> page, std::vector<Entrance> cards) -> QCoro::Task<> {
    co_await page->store_.load(false);
    if (!page) co_return;
    for (const Entrance& e : cards) enterNow(e);
    if (!page->store_.isTabVisible()) co_return;
    co_await page->store_.verifyIfNeeded();
  };
  start(self, std::move(entrances));
}

void NativeDriveView::registerWorkspace(WorkspaceRegistry& registry) {
  registry.registerWorkspace(
      NativeTab::drives,
      {.build =
           [](WorkspaceContext& c) -> QWidget* {
             WorkspaceContext* context = &c;
             Actions actions{.openDuplicates = [context] { context->selectTab(NativeTab::duplicates); },
                             .openCardIngest = [context] { CardIngestModule::openSheet(*context); }};
             return new NativeDriveView(driveStore(c), std::move(actions));
           },
       .load =
           [](WorkspaceContext& c) {
             NativeDriveStore& store = driveStore(c);
             store.setTabVisible(true);
             store.verifyIfNeeded();
           },
       .ready = [](WorkspaceContext& c) { driveStore(c).load(true); },
       .subtitle =
           [](WorkspaceContext& c) {
             const DriveSummary s = driveStore(c).summary();
             return DriveFormat::detailSubtitle(s.mountedVolumes, s.localOnlyGroups);
           },
       // In front, the drives' copy counts follow the index at once (a scan that just finished).
       .indexChanged =
           [](WorkspaceContext& c, const WorkspaceRegistry::IndexChange& change) {
             if (auto* store = c.existingStore<NativeDriveStore>(); store && change.inFront) store->refresh();
           },
       .volumeChanged =
           [](WorkspaceContext& c, const WorkspaceRegistry::VolumeChange& change) {
             auto* store = c.existingStore<NativeDriveStore>();
             if (!store) return;
             QPointer<NativeDriveStore> guard(store);
             auto follow = [](QPointer<NativeDriveStore> s, bool mounted) -> QCoro::Task<> {
               if (!mounted) {
                 co_await s->load(false);
                 co_return;
               }
               co_await s->load(!s->isTabVisible());
               if (s && s->isTabVisible()) co_await s->verifyIfNeeded();
             };
             follow(guard, change.mounted);
           }});
}
