#include "NativeReviewView.h"

#include "NativeReviewStore.h"
#include "ReviewActionDock.h"
#include "ReviewBackdrop.h"
#include "ReviewCardStage.h"
#include "ReviewDayGridOverlay.h"
#include "ReviewInputMonitor.h"
#include "ReviewPoolCoordinator.h"
#include "ReviewSharePresenter.h"
#include "ReviewStackPaths.h"
#include "ReviewSummaryView.h"

#include "design/DSActivitySpinner.h"
#include "design/DSConfirmBox.h"
#include "design/DSPillButton.h"
#include "design/DSShutterSparkBurstView.h"
#include "design/DS.h"
#include "design/ReviewPalette.h"
#include "design/SymbolRegistry.h"
#include "gallery/NativeGalleryStore.h"
#include "gallery/NextStepHandoffMenu.h"
#include "photolibrary/SystemSettingsOpener.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The position within the group as a warm capsule over a faint track.
class ReviewProgressBar : public QWidget {
 public:
  ReviewProgressBar(NativeReviewStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("review.header.progress"));
    setFixedSize(160, 5);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ReviewPalette palette(store_.isLightMode());
    const QRectF track = rect();
    const qreal r = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.divider());
    painter.drawRoundedRect(track, r, r);
    const int count = static_cast<int>(store_.items().size());
    const qreal fraction = count == 0 ? 0 : (store_.index() + 1.0) / count;
    const QRectF fill(0, 0, std::max(track.width() * fraction, 4.0), track.height());
    QColor from = palette.warm();
    from.setAlphaF(0.6f);
    QColor to = palette.warm();
    to.setAlphaF(0.96f);
    QLinearGradient gradient(fill.topLeft(), fill.topRight());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.setBrush(gradient);
    painter.drawRoundedRect(fill, r, r);
  }

 private:
  NativeReviewStore& store_;
};

QString css(const QColor& color) { return color.name(QColor::HexArgb); }


}  // namespace

void NativeReviewView::registerWorkspace(WorkspaceRegistry& registry) {
  registry.registerWorkspace(
      NativeTab::review,
      {.build = [](WorkspaceContext& c) -> QWidget* { return new NativeReviewView(storeOf(c)); },
       .volumeChanged =
           [](WorkspaceContext& c, const WorkspaceRegistry::VolumeChange& change) {
             auto* store = c.existingStore<NativeReviewStore>();
             if (!store) return;
             if (change.mounted) {
               store->handleVolumeMount();
             } else {
               store->handleVolumeUnmount();
             }
           }});
}

NativeReviewStore& NativeReviewView::storeOf(WorkspaceContext& context) {
  return context.store<NativeReviewStore>([&] { return new NativeReviewStore(context.gallery); });
}

NativeReviewView::NativeReviewView(NativeReviewStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("review.page"));
  setFocusPolicy(Qt::NoFocus);
  // Behind everything: the current photo's colours, blurred.
  backdrop_ = new ReviewBackdrop(0.46, nullptr, &store_.pool().library(), this);
  backdrop_->setLightMode(store_.isLightMode());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buildHeader());
  layout->addSpacing(12);
  body_ = new QStackedWidget(this);
  stage_ = new ReviewCardStage(store_, nullptr, body_);
  body_->addWidget(stage_);
  body_->addWidget(buildEmpty());
  body_->addWidget(buildSummary());
  layout->addWidget(body_, 1);
  layout->addSpacing(12);
  dock_ = new ReviewActionDock(store_, this);
  layout->addWidget(dock_, 0, Qt::AlignHCenter);
  layout->addSpacing(10);
  hint_ = new QLabel(kGestureHint, this);
  hint_->setObjectName(QStringLiteral("review.keys"));
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setFont(DS::Font::system(13, QFont::Medium));
  layout->addWidget(hint_);
  layout->addSpacing(36);

  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("review.notice"));
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setFont(DS::Font::system(14, QFont::DemiBold));
  notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
  notice_->hide();
  spark_ = new DSShutterSparkBurstView(this);
  spark_->setSparkCount(10);
  spark_->setAttribute(Qt::WA_TransparentForMouseEvents);
  spark_->resize(260, 260);

  input_ = new ReviewInputMonitor(store_, this);

  connect(&store_, &NativeReviewStore::deckChanged, this, &NativeReviewView::syncDeck);
  connect(&store_, &NativeReviewStore::loadingChanged, this, &NativeReviewView::syncEmpty);
  connect(&store_.pool(), &ReviewPoolCoordinator::appleAuthDeniedChanged, this, &NativeReviewView::syncEmpty);
  connect(&store_, &NativeReviewStore::noticeChanged, this, &NativeReviewView::syncNotice);
  connect(&store_, &NativeReviewStore::lightModeChanged, this, &NativeReviewView::syncPalette);
  connect(&store_, &NativeReviewStore::filterChanged, this, &NativeReviewView::rebuildCategoryMenu);
  connect(&store_, &NativeReviewStore::dayContextChanged, this, &NativeReviewView::syncDayGrid);
  connect(&store_, &NativeReviewStore::sparkFired, this, [this] {
    spark_->fire(store_.decisionSparkColor(), 10);
    spark_->raise();
  });
  syncPalette();
  syncDeck();
  syncNotice();
}

NativeReviewView::~NativeReviewView() = default;

QWidget* NativeReviewView::buildHeader() {
  auto* header = new QWidget(this);
  header_ = header;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(70, 18, 22, 0);
  row->setSpacing(12);
  auto* block = new QVBoxLayout();
  block->setSpacing(3);
  title_ = new QLabel(QStringLiteral("去留"), header);
  title_->setObjectName(QStringLiteral("review.header.title"));
  title_->setFont(DS::Font::system(30, QFont::DemiBold));
  group_ = new QLabel(header);
  group_->setObjectName(QStringLiteral("review.header.group"));
  group_->setFont(DS::Font::system(13, QFont::Normal, DS::Font::Design::Monospaced));
  block->addWidget(title_);
  block->addWidget(group_);
  row->addLayout(block);
  row->addStretch(1);

  sourcePill_ = new QWidget(header);
  sourcePill_->setObjectName(QStringLiteral("review.source"));
  sourcePill_->setAttribute(Qt::WA_StyledBackground);
  sourcePill_->setFixedHeight(32);
  sourcePill_->setToolTip(QStringLiteral("切换去留来源：本地图库（自动排除未连接硬盘）或系统相册"));
  auto* sources = new QHBoxLayout(sourcePill_);
  sources->setContentsMargins(3, 3, 3, 3);
  sources->setSpacing(2);
  for (ReviewSourceMode mode : ReviewSourceModes::allCases) {
    auto* button = new QToolButton(sourcePill_);
    button->setObjectName(QStringLiteral("review.source.") + ReviewSourceModes::rawValue(mode));
    button->setFocusPolicy(Qt::NoFocus);
    button->setText(ReviewSourceModes::shortTitle(mode));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFixedHeight(26);
    connect(button, &QToolButton::clicked, this, [this, mode] {
      if (store_.sourceMode() != mode) store_.setSourceMode(mode);
    });
    sources->addWidget(button);
    sourceButtons_.push_back(button);
  }
  connect(&store_, &NativeReviewStore::sourceModeChanged, this, &NativeReviewView::syncSourcePill);
  row->addWidget(sourcePill_);

  categoryButton_ = new QToolButton(header);
  categoryButton_->setObjectName(QStringLiteral("review.month"));
  categoryButton_->setPopupMode(QToolButton::InstantPopup);
  categoryButton_->setFocusPolicy(Qt::NoFocus);
  categoryButton_->setFont(DS::Font::system(13, QFont::DemiBold));
  categoryButton_->setFixedHeight(32);
  categoryMenu_ = new QMenu(categoryButton_);
  categoryButton_->setMenu(categoryMenu_);
  connect(categoryMenu_, &QMenu::aboutToShow, this, &NativeReviewView::rebuildCategoryMenu);
  row->addWidget(categoryButton_);
  counter_ = new QLabel(header);
  counter_->setObjectName(QStringLiteral("review.header.counter"));
  counter_->setFont(DS::Font::system(13, QFont::DemiBold, DS::Font::Design::Monospaced));
  row->addWidget(counter_);
  progress_ = new ReviewProgressBar(store_, header);
  row->addWidget(progress_);
  row->addStretch(1);
  lightSwitch_ = new QToolButton(header);
  lightSwitch_->setObjectName(QStringLiteral("review.header.trailing"));
  lightSwitch_->setFocusPolicy(Qt::NoFocus);
  lightSwitch_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  lightSwitch_->setFont(DS::Font::system(11, QFont::Medium));
  lightSwitch_->setFixedHeight(32);
  connect(lightSwitch_, &QToolButton::clicked, this, [this] { store_.setLightMode(!store_.isLightMode()); });
  row->addWidget(lightSwitch_);
  shareButton_ = new QToolButton(header);
  shareButton_->setObjectName(QStringLiteral("review.header.share"));
  shareButton_->setFocusPolicy(Qt::NoFocus);
  shareButton_->setFixedSize(32, 32);
  shareButton_->setToolTip(QStringLiteral("分享原片"));
  connect(shareButton_, &QToolButton::clicked, this, &NativeReviewView::share);
  row->addWidget(shareButton_);
  headerRow_ = row;
  return header;
}

QCoro::Task<> NativeReviewView::share() {
  const GalleryStack* front = store_.current();
  if (!front || preparingShare_) co_return;
  QPointer<NativeReviewView> self(this);
  preparingShare_ = true;
  shareButton_->setEnabled(false);
  const QString file = co_await store_.shareableFile(*front);
  if (!self) co_return;
  preparingShare_ = false;
  shareButton_->setEnabled(store_.current() != nullptr);
  if (!file.isEmpty()) ReviewSharePresenter::showPicker(this, file, store_.gallery());
}

QWidget* NativeReviewView::buildEmpty() {
  empty_ = new QWidget(this);
  auto* column = new QVBoxLayout(empty_);
  column->setSpacing(14);
  column->addStretch(1);
  emptySymbol_ = new QLabel(empty_);
  emptySymbol_->setAlignment(Qt::AlignCenter);
  emptyTitle_ = new QLabel(empty_);
  emptyTitle_->setObjectName(QStringLiteral("review.empty.title"));
  emptyTitle_->setAlignment(Qt::AlignCenter);
  emptyTitle_->setFont(DS::Font::system(16, QFont::Medium));
  emptyHint_ = new QLabel(empty_);
  emptyHint_->setObjectName(QStringLiteral("review.empty.hint"));
  emptyHint_->setAlignment(Qt::AlignCenter);
  emptyHint_->setFont(DS::Font::system(13, QFont::Normal));
  emptyHint_->setWordWrap(true);
  reloadButton_ = DSPillButton::primary(QStringLiteral("重新载入"), empty_);
  reloadButton_->setObjectName(QStringLiteral("review.empty.action"));
  connect(reloadButton_, &QPushButton::clicked, this, [this] {
    if (store_.sourceMode() == ReviewSourceMode::applePhotos && store_.pool().appleAuthDenied()) {
      SystemSettingsOpener::open(QUrl(SystemSettingsOpener::kPhotosPrivacyUrl));
      return;
    }
    store_.syncSourcePoolAndValidateDeck(true);
  });
  column->addWidget(emptySymbol_);
  column->addWidget(emptyTitle_);
  column->addWidget(emptyHint_);
  column->addWidget(reloadButton_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return empty_;
}

QWidget* NativeReviewView::buildSummary() {
  summary_ = new ReviewSummaryView(store_, this);
  connect(summary_, &ReviewSummaryView::deleteRequested, this, &NativeReviewView::confirmDeletion);
  return summary_;
}

void NativeReviewView::confirmDeletion() {
  const size_t cut = store_.deck().deleteItems().size();
  if (cut == 0) return;
  const bool library = store_.sourceMode() == ReviewSourceMode::applePhotos;
  QMessageBox* alert = DSConfirmBox::make(
      {.title = library ? QStringLiteral("移到系统相册「最近删除」？") : QStringLiteral("移到回收站？"),
       .detail = library ? QStringLiteral("%1 张照片将移至系统相册「最近删除」（30 天内可恢复）。").arg(cut)
                         : QStringLiteral("%1 张照片将移至回收站，可随时恢复。").arg(cut),
       .action = QStringLiteral("删除"),
       .actionRole = QMessageBox::DestructiveRole,
       .icon = QMessageBox::Warning},
      this);
  alert->setObjectName(QStringLiteral("review.confirm"));
  connect(DSConfirmBox::actionButton(*alert), &QAbstractButton::clicked, this, [this] { store_.commitDeletion(); });
  alert->open();
}

QString NativeReviewView::counterText() const {
  const int count = static_cast<int>(store_.items().size());
  return QStringLiteral("%1 / %2").arg(count == 0 ? 0 : store_.index() + 1).arg(count);
}

QString NativeReviewView::groupLine() const {
  return QStringLiteral("%1 · %2 张").arg(store_.groupTitle()).arg(store_.items().size());
}

QString NativeReviewView::emptyTitle() const { return body_->currentWidget() == empty_ ? emptyTitle_->text() : QString(); }

void NativeReviewView::syncDeck() {
  backdrop_->setStack(store_.current() ? std::optional<GalleryStack>(*store_.current()) : std::nullopt);
  group_->setText(groupLine());
  counter_->setText(counterText());
  progress_->update();
  if (store_.items().empty()) {
    syncEmpty();
    body_->setCurrentWidget(empty_);
  } else if (store_.phase() == ReviewPhase::summary) {
    summary_->sync();
    body_->setCurrentWidget(summary_);
  } else {
    body_->setCurrentWidget(stage_);
  }
  const ReviewCategory category = store_.categoryFilter();
  categoryButton_->setText(ReviewCategories::title(category));
  dock_->setVisible(store_.current() && store_.phase() == ReviewPhase::deck);
  shareButton_->setEnabled(store_.current() != nullptr);
  shareButton_->setToolTip(store_.current() && ReviewStackPaths::isApplePhotoAsset(*store_.current())
                               ? QStringLiteral("分享系统相册照片")
                               : QStringLiteral("分享原片"));
  // The hand-off names the group, so a new group gets a new menu.
  if (!handoff_ || handoffTitle_ != store_.groupTitle()) {
    delete handoff_;
    handoffTitle_ = store_.groupTitle();
    handoff_ = new NextStepHandoffMenu(HandoffSource::reviewKeptSet, handoffTitle_,
                                       [this] { return store_.deck().keptStackFilePaths(); }, true, this, 32);
    headerRow_->addWidget(handoff_);
  }
  handoff_->setCount(store_.deck().keepCount());
}

void NativeReviewView::syncEmpty() {
  const ReviewPalette palette(store_.isLightMode());
  const bool photos = store_.sourceMode() == ReviewSourceMode::applePhotos;
  const bool loading = photos ? store_.pool().isLoadingApple()
                              : store_.gallery().isLoading() || store_.pool().isLoadingLocal();
  const qreal dpr = devicePixelRatioF();
  if (loading) {
    emptySymbol_->setPixmap(SymbolRegistry::pixmap(QStringLiteral("arrow.clockwise"), 30, palette.warm(), dpr));
    emptyTitle_->setText(photos ? QStringLiteral("正在读取系统相册…") : QStringLiteral("正在读取本机在线图库…"));
    emptyHint_->clear();
    reloadButton_->hide();
    return;
  }
  if (photos && store_.pool().appleAuthDenied()) {
    emptySymbol_->setPixmap(SymbolRegistry::pixmap(QStringLiteral("icloud.slash"), 34, palette.subtleText(), dpr));
    emptyTitle_->setText(QStringLiteral("需要系统相册访问权限"));
    emptyHint_->setText(QStringLiteral("请在「设置 › 权限与数据 › 系统相册权限」中允许 Orvane 访问照片。"));
    reloadButton_->setText(QStringLiteral("打开系统相册权限设置"));
    reloadButton_->show();
    return;
  }
  reloadButton_->setText(QStringLiteral("重新载入"));
  emptySymbol_->setPixmap(SymbolRegistry::pixmap(photos ? QStringLiteral("icloud.slash") : QStringLiteral("rectangle.stack"),
                                                 34, palette.subtleText(), dpr));
  emptyTitle_->setText(photos ? QStringLiteral("系统相册里暂无可回顾的照片")
                              : QStringLiteral("当前本机图库里暂无可回顾的照片"));
  emptyHint_->setText(photos ? QStringLiteral("可切换到「本地」查看本机目录照片。")
                             : QStringLiteral("已自动过滤未连接的外接硬盘；你也可以切到右上角「系统相册」。"));
  reloadButton_->show();
}

void NativeReviewView::syncNotice() {
  if (store_.notice().isEmpty()) {
    notice_->hide();
    return;
  }
  notice_->setText(store_.notice());
  notice_->adjustSize();
  notice_->resize(notice_->sizeHint().width() + 28, 34);
  placeOverlays();
  notice_->show();
  notice_->raise();
}

void NativeReviewView::syncPalette() {
  const ReviewPalette palette(store_.isLightMode());
  backdrop_->setLightMode(store_.isLightMode());
  title_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.text())));
  group_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted())));
  counter_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.secondaryText())));
  hint_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.subtleText())));
  emptyTitle_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.text())));
  emptyHint_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted())));
  if (store_.phase() == ReviewPhase::summary) summary_->sync();
  categoryButton_->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3;"
                                                " border-radius: 16px; padding: 0 14px; }"
                                                "QToolButton::menu-indicator { image: none; }")
                                     .arg(css(palette.text()), css(palette.pillFill()), css(palette.pillStroke())));
  notice_->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,184); border: 1px solid rgba(255,255,255,41);"
                                        " border-radius: 17px; padding: 0 14px;"));
  // The switch names the other appearance.
  const bool light = store_.isLightMode();
  const QString mode = light ? QStringLiteral("moon.fill") : QStringLiteral("sun.max.fill");
  lightSwitch_->setIcon(QIcon(SymbolRegistry::pixmap(mode, 11, palette.secondaryText(), devicePixelRatioF())));
  lightSwitch_->setText(light ? QStringLiteral("暗房") : QStringLiteral("明亮"));
  lightSwitch_->setToolTip(light ? QStringLiteral("切换到暗房模式") : QStringLiteral("切换到明亮画廊模式"));
  shareButton_->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("square.and.arrow.up"), 14, palette.secondaryText(),
                                                     devicePixelRatioF())));
  shareButton_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 16px; }")
                                  .arg(css(palette.pillFill()), css(palette.pillStroke())));
  lightSwitch_->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 16px;"
                                             " padding: 0 11px; }")
                                  .arg(css(palette.secondaryText()), css(palette.pillFill()), css(palette.pillStroke())));
  syncSourcePill();
  syncEmpty();
  update();
}

void NativeReviewView::syncSourcePill() {
  const ReviewPalette palette(store_.isLightMode());
  sourcePill_->setStyleSheet(QStringLiteral("#review\\.source { background: %1; border: 1px solid %2; border-radius: 16px; }")
                                 .arg(css(palette.pillFill()), css(palette.pillStroke())));
  for (size_t i = 0; i < sourceButtons_.size(); ++i) {
    const ReviewSourceMode mode = ReviewSourceModes::allCases[i];
    const bool selected = store_.sourceMode() == mode;
    QColor warm = palette.warm();
    warm.setAlphaF(0.92f);
    const QColor ink = selected ? QColor(Qt::white) : palette.secondaryText();
    QToolButton* button = sourceButtons_[i];
    button->setFont(DS::Font::system(11, selected ? QFont::DemiBold : QFont::Medium));
    button->setIcon(QIcon(SymbolRegistry::pixmap(mode == ReviewSourceMode::applePhotos ? QStringLiteral("photo.on.rectangle")
                                                                                     : QStringLiteral("internaldrive"),
                                                 10, ink, devicePixelRatioF())));
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 13px;"
                                         " padding: 0 10px; }")
                              .arg(css(ink), selected ? css(warm) : QStringLiteral("transparent")));
  }
}

void NativeReviewView::rebuildCategoryMenu() {
  categoryMenu_->clear();
  categoryMenu_->addSection(QStringLiteral("相簿分类"));
  for (ReviewCategory category : ReviewCategories::allCases) {
    const int count = store_.filterCounts().value(category, 0);
    QAction* action = categoryMenu_->addAction(QStringLiteral("%1 · %2").arg(ReviewCategories::title(category)).arg(count));
    action->setCheckable(true);
    action->setChecked(category == store_.categoryFilter());
    action->setEnabled(category == ReviewCategory::all || count > 0);
    connect(action, &QAction::triggered, this, [this, category] { store_.setCategoryFilter(category); });
  }
  categoryMenu_->addSection(QStringLiteral("每组数量"));
  for (int size : {10, 20, 30, 50}) {
    QAction* action = categoryMenu_->addAction(QStringLiteral("%1 张").arg(size));
    action->setCheckable(true);
    action->setChecked(size == store_.groupSize());
    connect(action, &QAction::triggered, this, [this, size] { store_.setGroupSize(size); });
  }
  categoryMenu_->addSection(QStringLiteral("按月份换一组"));
  connect(categoryMenu_->addAction(QStringLiteral("换一组（随机）")), &QAction::triggered, this, [this] { store_.buildDeck(); });
  connect(categoryMenu_->addAction(QStringLiteral("换一批（同月）")), &QAction::triggered, this,
          [this] { store_.reshuffleCurrent(); });
  const std::vector<ReviewMonthOption> months = store_.monthOptions();
  for (size_t i = 0; i < months.size() && i < 8; ++i) {
    const ReviewMonthOption option = months[i];
    QAction* action = categoryMenu_->addAction(QStringLiteral("%1 · %2 张").arg(option.label).arg(option.count));
    action->setCheckable(true);
    action->setChecked(option.key == store_.deck().groupKey());
    connect(action, &QAction::triggered, this, [this, key = option.key] { store_.loadGroup(key); });
  }
  categoryMenu_->addSeparator();
  connect(categoryMenu_->addAction(QStringLiteral("全部留下")), &QAction::triggered, this,
          [this] { store_.keepAllAndSummarize(); });
  connect(categoryMenu_->addAction(QStringLiteral("结束回顾")), &QAction::triggered, this, [this] { store_.showSummary(); });
  categoryMenu_->addSeparator();
  connect(categoryMenu_->addAction(QStringLiteral("重新载入图库")), &QAction::triggered, this,
          [this] { store_.gallery().loadInitialIfNeeded(); });
}

void NativeReviewView::syncDayGrid() {
  const std::optional<ReviewDayContext>& context = store_.dayContext();
  if (dayGrid_ && (!context || context->id != dayGrid_->context().id)) {
    // Closing fades the grid out; the deck comes back at once.
    ReviewDayGridOverlay* closing = dayGrid_;
    dayGrid_ = nullptr;
    closing->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* fade = new QGraphicsOpacityEffect(closing);
    closing->setGraphicsEffect(fade);
    auto* out = new QPropertyAnimation(fade, "opacity", closing);
    out->setDuration(180);
    out->setStartValue(1.0);
    out->setEndValue(0.0);
    out->setEasingCurve(QEasingCurve::OutCubic);
    connect(out, &QPropertyAnimation::finished, closing, &QObject::deleteLater);
    out->start();
  }
  const bool open = context.has_value();
  for (QWidget* deck : {static_cast<QWidget*>(body_), static_cast<QWidget*>(dock_), static_cast<QWidget*>(hint_)}) {
    if (open) {
      auto* hidden = new QGraphicsOpacityEffect(deck);
      hidden->setOpacity(0);
      deck->setGraphicsEffect(hidden);
    } else {
      deck->setGraphicsEffect(nullptr);
    }
    deck->setAttribute(Qt::WA_TransparentForMouseEvents, open);
  }
  if (!open || dayGrid_) return;
  const QRectF stage(stage_->mapTo(this, QPoint(0, 0)), QSizeF(stage_->size()));
  dayGrid_ = new ReviewDayGridOverlay(store_, *context, ReviewDayGrid::heroRect(stage), nullptr, this);
  dayGrid_->setGeometry(rect());
  dayGrid_->show();
  dayGrid_->raise();
  notice_->raise();
}

void NativeReviewView::placeOverlays() {
  backdrop_->setGeometry(rect());
  backdrop_->lower();
  if (dayGrid_) dayGrid_->setGeometry(rect());
  // Just under the top bar, so that the counter stays readable while a notice shows.
  notice_->move((width() - notice_->width()) / 2, header_->geometry().bottom() + 8);
  spark_->move((width() - spark_->width()) / 2, (height() - spark_->height()) / 2);
}

void NativeReviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ReviewPalette(store_.isLightMode()).canvas());
}

void NativeReviewView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlays();
}

void NativeReviewView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  input_->start();
  // No text field of the window keeps the keys.
  if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window()) focus->clearFocus();
  store_.pageShown();
}

void NativeReviewView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  input_->stop();
  store_.pageHidden();
}
