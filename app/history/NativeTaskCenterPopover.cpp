/*
 * Shows the unified task list in a popup: a header above a stack that holds either an empty page
 * or scrolling rows. sync() runs on each store change and is where rows are created, reused,
 * dropped and ordered; rows_ finds a row by job id, while the layout holds the display order.
 * Actions that leave the popover first clear the store's open flag and then call the owner's
 * callback. In the other direction, hideEvent() reports an outside dismissal back to the store.
 */
#include "NativeTaskCenterPopover.h"

#include "HistoryPaint.h"
#include "HistoryPlainButton.h"
#include "NativeTaskCenterRow.h"
#include "NativeTaskCenterStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSHairline.h"
#include "design/DSPillButton.h"
#include "design/DSSymbolView.h"
#include "design/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kWidth = 430;
constexpr QSize kEmptySize(400, 150);

}  // namespace

NativeTaskCenterPopover::NativeTaskCenterPopover(NativeTaskCenterStore& store, std::function<void(NativeTab)> onJumpTab,
                                                 std::function<void()> onOpenHistory, QWidget* parent)
    : QWidget(parent, Qt::Popup),
      store_(store),
      onJumpTab_(std::move(onJumpTab)),
      onOpenHistory_(std::move(onOpenHistory)) {
  // A click on the toolbar button while the popover is open only closes it.
  setAttribute(Qt::WA_NoMouseReplay);
  setAccessibleName(QStringLiteral("统一任务中心"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Ties the window to its layout's size hint, so it follows when sync() gives the body a new
  // fixed size.
  column->setSizeConstraint(QLayout::SetFixedSize);
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(6);
  row->addWidget(new DSSymbolView(QStringLiteral("list.bullet.clipboard"), 15, DS::System::label));
  row->addWidget(new ToneLabel(QStringLiteral("统一任务中心"), DS::Font::system(13.5, QFont::DemiBold), DS::System::label));
  row->addStretch();
  history_ = new HistoryPlainButton(QStringLiteral("操作记录"), QString(), DS::Color::accent, DS::Font::system(11.5));
  refresh_ = new HistoryPlainButton(QString(), QStringLiteral("arrow.clockwise"), DS::System::label, DS::Font::system(13));
  refresh_->setToolTip(QStringLiteral("刷新"));
  refresh_->setAccessibleName(QStringLiteral("刷新"));
  row->addWidget(history_);
  row->addWidget(refresh_);
  column->addWidget(header);
  column->addWidget(new DSHairline);

  body_ = new QStackedWidget;
  auto* empty = new QWidget;
  empty->setFixedSize(kEmptySize);
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->setSpacing(8);
  emptyColumn->addStretch();
  emptyColumn->addWidget(new DSSymbolView(QStringLiteral("checkmark.circle"), 24, DS::System::secondaryLabel), 0,
                         Qt::AlignHCenter);
  auto* emptyText = new ToneLabel(QStringLiteral("当前没有运行中或近期后台任务"), DS::Font::system(12), DS::System::secondaryLabel);
  emptyText->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(emptyText);
  emptyColumn->addStretch();
  // The order of insertion matters: the empty page is index 0 and the list index 1, as
  // showsEmpty() and sync() assume.
  body_->addWidget(empty);

  list_ = new QScrollArea;
  list_->setFrameShape(QFrame::NoFrame);
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setFocusPolicy(Qt::NoFocus);
  auto* rows = new QWidget;
  rows->setAutoFillBackground(false);
  list_->viewport()->setAutoFillBackground(false);
  rowsLayout_ = new QVBoxLayout(rows);
  rowsLayout_->setContentsMargins(12, 12, 12, 12);
  rowsLayout_->setSpacing(10);
  rowsLayout_->addStretch(1);
  list_->setWidget(rows);
  body_->addWidget(list_);
  column->addWidget(body_);

  connect(history_, &QAbstractButton::clicked, this, [this] {
    // The popup is closed before the callback runs, so it does not stay open over what the
    // callback shows.
    store_.setPopoverOpen(false);
    if (onOpenHistory_) onOpenHistory_();
  });
  connect(refresh_, &QAbstractButton::clicked, this, [this] { store_.refreshOnce(); });
  connect(&store_, &NativeTaskCenterStore::changed, this, &NativeTaskCenterPopover::sync);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  // Must come last, since it uses the refresh button, the rows layout and the body built above.
  sync();
}

// A status that is not named here, an unknown one included, gets the success color.
DynamicColor NativeTaskCenterPopover::statusColor(const QString& status) {
  if (status == QLatin1String("running")) return DS::Color::accent;
  if (status == QLatin1String("failed")) return DS::Color::danger;
  if (status == QLatin1String("cancelled")) return DS::System::orange;
  if (status == QLatin1String("undone")) return DS::System::secondaryLabel;
  return DS::Color::success;
}

// Allows 114 per row plus 28, capped at 420: one row gives 142, three give 370, and four would
// need 484, so from there on the list scrolls.
int NativeTaskCenterPopover::listHeight(int count) { return std::min(count * 114 + 28, 420); }

bool NativeTaskCenterPopover::showsEmpty() const { return body_->currentIndex() == 0; }

std::vector<NativeTaskCenterRow*> NativeTaskCenterPopover::rows() const {
  std::vector<NativeTaskCenterRow*> out;
  for (int i = 0; i < rowsLayout_->count(); ++i) {
    // The trailing stretch is a layout item without a widget; the cast turns it into null and it
    // is skipped.
    if (auto* row = qobject_cast<NativeTaskCenterRow*>(rowsLayout_->itemAt(i)->widget())) out.push_back(row);
  }
  return out;
}

// Works in three steps: move or create a row for each listed job in `kept`, delete what remains in
// rows_, then refill the layout in the store's order.
void NativeTaskCenterPopover::sync() {
  refresh_->setEnabled(!store_.isRefreshing());
  const std::vector<UnifiedTaskItem>& tasks = store_.tasks();
  // Rows live as long as their job is listed, so a button keeps the focus across refreshes.
  std::map<QString, NativeTaskCenterRow*> kept;
  for (const UnifiedTaskItem& item : tasks) {
    if (kept.count(item.id)) continue;  // the same id twice: one row
    const auto found = rows_.find(item.id);
    if (found != rows_.end()) {
      found->second->setItem(item);
      kept.emplace(item.id, found->second);
      // Taking reused rows out leaves in rows_ only those whose job has gone, which the loop
      // further down removes.
      rows_.erase(found);
      continue;
    }
    NativeTaskCenterRow::Actions actions;
    actions.jump = [this](NativeTab tab) {
      store_.setPopoverOpen(false);
      if (onJumpTab_) onJumpTab_(tab);
    };
    actions.openHistory = [this] {
      store_.setPopoverOpen(false);
      if (onOpenHistory_) onOpenHistory_();
    };
    // The callbacks are set once, when the row is made, while setItem() replaces its item later.
    // Stop and retry therefore receive the item as an argument instead of capturing the one from
    // creation.
    actions.stop = [this](const UnifiedTaskItem& i) { store_.cancelTask(i); };
    actions.retry = [this](const UnifiedTaskItem& i) { store_.retryTask(i); };
    kept.emplace(item.id, new NativeTaskCenterRow(item, std::move(actions)));
  }
  for (auto& [id, gone] : rows_) {
    // Deletion is deferred because this sync may have been set off by a button inside that very
    // row. Hiding it takes it off the screen at once.
    gone->hide();
    gone->deleteLater();
  }
  rows_ = std::move(kept);
  // In the store's order, then the stretch; the tab order follows.
  while (rowsLayout_->count() > 0) delete rowsLayout_->takeAt(0);
  QWidget* previous = refresh_;
  QWidget::setTabOrder(history_, refresh_);
  for (const UnifiedTaskItem& item : tasks) {
    NativeTaskCenterRow* row = rows_.at(item.id);
    // A repeated id finds its row already placed, so the row keeps its first position.
    if (rowsLayout_->indexOf(row) >= 0) continue;
    // The row must join the layout before the tab order is set, since a new row has no parent
    // until then and setTabOrder() needs both widgets in one window.
    rowsLayout_->addWidget(row);
    // Chains the focus as history, refresh, then the four buttons of the first row, those of the
    // second and so on.
    for (DSPillButton* b : {row->jumpButton(), row->historyButton(), row->stopButton(), row->retryButton()}) {
      QWidget::setTabOrder(previous, b);
      previous = b;
    }
  }
  rowsLayout_->addStretch(1);

  // Counts rows rather than tasks, because items with the same id share a row and must not add
  // height.
  const int count = static_cast<int>(rows_.size());
  body_->setCurrentIndex(count == 0 ? 0 : 1);
  if (count == 0) {
    body_->setFixedSize(kEmptySize);
  } else {
    body_->setFixedSize(kWidth, listHeight(count));
  }
  adjustSize();
}

void NativeTaskCenterPopover::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), HistoryPaint::color(DS::Color::cardFill));
}

void NativeTaskCenterPopover::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Dismissed from outside (a click elsewhere): the store closes too.
  if (store_.isPopoverPresented()) store_.setPopoverOpen(false);
}
