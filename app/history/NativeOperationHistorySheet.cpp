/*
 * Shows the recorded operations as a filtered list beside a detail pane and lets the user undo one
 * after a confirmation. The store holds the operations, the selection, the filter, the running
 * undo and the messages. User actions call the store, and its changed signal runs sync, which
 * brings the widgets into line with it. Rows are painted by hand, so undoRect, summaryLines and
 * rowHeight supply the geometry for both the list's callbacks and paintRow. Undo requests from the
 * list and from the detail pane meet in askUndo.
 */
#include "NativeOperationHistorySheet.h"

#include "HistoryBanner.h"
#include "HistoryFilterChips.h"
#include "HistoryPaint.h"
#include "NativeOperationHistoryStore.h"
#include "OperationDetailPane.h"
#include "OperationHistoryLook.h"
#include "PaintedRowList.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSConfirmBox.h"
#include "design/DSHairline.h"
#include "design/DSClampedLabel.h"
#include "design/DSPillButton.h"
#include "design/DSSymbolView.h"
#include "design/ToneLabel.h"
#include "platform/FileManager.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Used for the header widget and for the bar that paintEvent draws behind it, so the two stay
// aligned.
constexpr int kHeaderHeight = 58;
// Applies to conflicts and to failures separately, so a notice can have up to ten lines.
constexpr int kBannerLines = 5;
// Inside a row: padding, the title line, the spacing between lines, the time line.
constexpr qreal kRowPadX = 8;
constexpr qreal kRowPadY = 9;
constexpr qreal kTitleLine = 18;
constexpr qreal kLineSpacing = 5;
constexpr qreal kTimeLine = 20;

// Wrapping, row height and painting must all use this same font, or the lines would not fit the
// space reserved for them.
QFont summaryFont() { return DS::Font::system(11.5); }
QFont undoFont() { return DS::Font::system(11, QFont::Medium); }

// A symbol over a text, both in the secondary colour, centred in the pane.
QWidget* emptyState(const QString& symbol, qreal side, const QString& text, qreal size) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setSpacing(8);
  column->addStretch();
  column->addWidget(new DSSymbolView(symbol, side, DS::System::secondaryLabel), 0, Qt::AlignHCenter);
  auto* label = new ToneLabel(text, DS::Font::system(size), DS::System::secondaryLabel);
  label->setAlignment(Qt::AlignCenter);
  column->addWidget(label);
  column->addStretch();
  return box;
}

}  // namespace

NativeOperationHistorySheet::NativeOperationHistorySheet(const QUrl& baseUrl, std::function<void()> dismiss,
                                                         std::function<void(const QString&)> reveal, QWidget* parent)
    : QWidget(parent), store_(new NativeOperationHistoryStore(baseUrl, this)), dismiss_(std::move(dismiss)) {
  setFixedSize(kSize);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Header: the symbol, the title over its subtitle (labels, so assistive technology reads
  // them), the buttons at its trailing end; the sheet paints its bar.
  auto* header = new QWidget;
  header->setFixedHeight(kHeaderHeight);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(18, 0, 18, 0);
  headerRow->setSpacing(12);
  headerRow->addWidget(new DSSymbolView(QStringLiteral("clock.arrow.circlepath"), 18, DS::Color::accent));
  auto* titles = new QVBoxLayout;
  titles->setContentsMargins(0, 0, 0, 0);
  titles->setSpacing(1);
  auto* title = new ToneLabel(QStringLiteral("操作记录与安全撤销"), DS::Font::system(14, QFont::DemiBold), DS::System::label);
  title->setObjectName(QStringLiteral("history.title"));
  title->setElideMode(Qt::ElideRight);
  auto* subtitle = new ToneLabel(QStringLiteral("统一追溯 EXIF 时间修改、GPS 补全、回收站移入与文件夹合并记录"),
                                 DS::Font::system(11.5), DS::System::secondaryLabel);
  subtitle->setObjectName(QStringLiteral("history.subtitle"));
  subtitle->setElideMode(Qt::ElideRight);
  titles->addStretch();
  titles->addWidget(title);
  titles->addWidget(subtitle);
  titles->addStretch();
  headerRow->addLayout(titles, 1);
  refresh_ = DSPillButton::secondary(QStringLiteral("刷新"), nullptr, 27);
  refresh_->setSymbol(QStringLiteral("arrow.clockwise"));
  done_ = DSPillButton::primary(QStringLiteral("完成"), nullptr, 27);
  // A sheet the keyboard goes through: its buttons take the focus.
  refresh_->setFocusPolicy(Qt::TabFocus);
  done_->setFocusPolicy(Qt::TabFocus);
  headerRow->addWidget(refresh_);
  headerRow->addWidget(done_);
  column->addWidget(header);
  column->addWidget(new DSHairline);
  connect(refresh_, &QPushButton::clicked, this, [this] { store_->loadOperations(); });
  // dismiss may be empty, and then the button does nothing.
  connect(done_, &QPushButton::clicked, this, [this] {
    if (dismiss_) dismiss_();
  });

  // Closing a banner clears the message in the store and does not just hide the widget: sync would
  // show it again as long as the store still had it.
  error_ = new HistoryBanner([this] { store_->clearErrorMessage(); });
  notice_ = new HistoryBanner([this] { store_->dismissUndoNotice(); });
  column->addWidget(error_);
  column->addWidget(notice_);

  auto* split = new QSplitter(Qt::Horizontal);
  split->setChildrenCollapsible(false);
  auto* leftPane = new QWidget;
  leftPane->setMinimumWidth(340);
  leftPane->setMaximumWidth(440);
  auto* leftColumn = new QVBoxLayout(leftPane);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  leftColumn->setSpacing(0);
  chips_ = new HistoryFilterChips([this] { return store_->filter(); }, [this](OperationKindFilter f) { store_->setFilter(f); });
  // The chips keep their width and scroll sideways when the pane is narrower than their row.
  auto* chipScroll = new QScrollArea;
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Read once here, as the width is for the splitter below, so the chips must have their size as
  // soon as they are constructed.
  chipScroll->setFixedHeight(chips_->height());
  chipScroll->setFocusPolicy(Qt::NoFocus);  // the chips themselves take the focus
  chipScroll->setWidgetResizable(false);
  chipScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  chipScroll->setWidget(chips_);
  leftColumn->addWidget(chipScroll);
  leftColumn->addWidget(new DSHairline);
  // The order in which pages are added matters: 0 is loading, 1 is empty and 2 is the list. sync
  // and listState use these indexes.
  left_ = new QStackedWidget;
  auto* loading = new QWidget;
  auto* loadingColumn = new QVBoxLayout(loading);
  loadingColumn->addStretch();
  loadingColumn->addWidget(new DSActivitySpinner(16, HistoryPaint::color(DS::System::secondaryLabel)), 0, Qt::AlignHCenter);
  auto* loadingText = new ToneLabel(QStringLiteral("加载操作记录…"), DS::Font::system(12), DS::System::secondaryLabel);
  loadingText->setAlignment(Qt::AlignCenter);
  loadingColumn->addWidget(loadingText);
  loadingColumn->addStretch();
  left_->addWidget(loading);
  left_->addWidget(emptyState(QStringLiteral("tray"), 28, QStringLiteral("暂无此类操作记录"), 13));
  // The callbacks look up the store's operations by row each time they are called, so the list
  // must be reloaded when the operations change; sync does that.
  PaintedRowList::Callbacks rows;
  rows.rowCount = [this] { return int(store_->operations().size()); };
  rows.paintRow = [this](QPainter& p, int row, const QRectF& r, const PaintedRowList::RowState& state) {
    paintRow(p, row, r, state.hovered);
  };
  rows.rowHeight = [this](int row, qreal width) { return rowHeight(store_->operations()[size_t(row)], width); };
  rows.buttons = [this](int row, const QSizeF& size) {
    std::vector<PaintedRowList::Button> out;
    const OperationHistorySummary& op = store_->operations()[size_t(row)];
    if (!op.canUndo) return out;
    // Disabled while any undo runs, not only this row's. The action captures a copy of the
    // operation, because the reference points into the store's list, which may have been replaced
    // by the time the button is pressed.
    out.push_back({QStringLiteral("撤销"), undoRect(size), !store_->undoingOpID().has_value(), QString(),
                   [this, op] { askUndo(op); }});
    return out;
  };
  // Choosing a row selects its operation; the selection cannot be cleared from the list.
  rows.activated = [this](int row) {
    const QString id = store_->operations()[size_t(row)].opId;
    if (store_->selectedOpID() != id) store_->selectOperation(id);
  };
  rows.accessibleName = [this](int row) { return store_->operations()[size_t(row)].title; };
  rows.accessibleDescription = [this](int row) {
    const OperationHistorySummary& op = store_->operations()[size_t(row)];
    return OperationHistoryLook::statusPill(op) + QStringLiteral(" · ") + OperationHistoryLook::createdAtText(op.createdAt);
  };
  // With nothing selected the optional is empty and equals no id, so the result is false for that
  // row.
  rows.isSelected = [this](int row) { return store_->selectedOpID() == store_->operations()[size_t(row)].opId; };
  list_ = new PaintedRowList(kRowHeight, 6, std::move(rows));
  list_->setAccessibleName(QStringLiteral("操作记录"));
  left_->addWidget(list_);
  leftColumn->addWidget(left_, 1);
  split->addWidget(leftPane);
  detail_ = new OperationDetailPane(
      *store_, [this](const OperationHistorySummary& op) { askUndo(op); },
      [this, reveal = std::move(reveal)](const QString& path) {
        // Without a reveal function from the caller the platform's file manager is used, and its
        // failure text goes to the store to appear in the error banner.
        if (reveal) {
          reveal(path);
        } else {
          FileManager::reveal({path}, this, [this](const QString& failure) { store_->showError(failure); });
        }
      });
  split->addWidget(detail_);
  // Wide enough for the whole row of chips where the pane's range allows it.
  const int leftWidth = std::clamp(chips_->width(), leftPane->minimumWidth(), leftPane->maximumWidth());
  // With limits of 340 and 440, chips 300 wide give a pane of 340 and chips 500 wide give 440,
  // where the row scrolls. The detail pane gets what is left after the splitter's handle.
  split->setSizes({leftWidth, kSize.width() - leftWidth - split->handleWidth()});
  column->addWidget(split, 1);

  // The row's undo spinner turns while an undo runs.
  DSActivitySpinner::configure(spin_);
  // Each tick repaints only the row being undone. The rectangle is rounded outwards, so no partly
  // covered edge pixel is left stale.
  connect(&spin_, &QVariantAnimation::valueChanged, this, [this] {
    const std::optional<QString>& undoing = store_->undoingOpID();
    const auto& ops = store_->operations();
    for (size_t i = 0; undoing && i < ops.size(); ++i) {
      if (ops[i].opId == *undoing) list_->viewport()->update(list_->rowRect(int(i)).toAlignedRect());
    }
  });
  connect(store_, &NativeOperationHistoryStore::changed, this, &NativeOperationHistorySheet::sync);
  // A new filter loads its list; choosing the chip already chosen is no change.
  connect(store_, &NativeOperationHistoryStore::filterChanged, this, [this] {
    chips_->sync();
    store_->loadOperations();
  });
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  // Needs all the widgets above. It puts the store's initial state on screen before the first load
  // is requested.
  sync();
  store_->loadOperations();
}

// Reports the page actually shown in the stack rather than working it out from the store again.
QString NativeOperationHistorySheet::listState() const {
  switch (left_->currentIndex()) {
    case 0:
      return QStringLiteral("loading");
    case 1:
      return QStringLiteral("empty");
    default:
      return QStringLiteral("list");
  }
}

// Relative to the row's own corner, so paintRow has to move it to where the row lies. The width is
// padding, an 11-point glyph, a gap of 4, the text and padding again; paintRow repeats these
// numbers, so change both together. With text 22 wide it is 55, and in a row of 300 by 61 it
// starts at 237, 32.
QRectF NativeOperationHistorySheet::undoRect(const QSizeF& row) {
  const qreal w = 9 + 11 + 4 + HistoryPaint::textWidth(QStringLiteral("撤销"), undoFont()) + 9;
  return QRectF(row.width() - kRowPadX - w, row.height() - kRowPadY - kTimeLine, w, kTimeLine);
}

QStringList NativeOperationHistorySheet::summaryLines(const OperationHistorySummary& op, qreal width) {
  // At most two lines, wrapped to the row's width less the padding on both sides, as paintRow
  // draws them.
  return DSClampedLabel::lines(op.summary, summaryFont(), width - 2 * kRowPadX, 2);
}

qreal NativeOperationHistorySheet::rowHeight(const OperationHistorySummary& op, qreal width) {
  const auto lines = static_cast<int>(summaryLines(op, width).size());
  // Without summary lines the spacing after them goes too, and the row is 9 + 18 + 5 + 20 + 9 = 61
  // points high.
  const qreal summary = lines > 0 ? DSClampedLabel::height(lines, summaryFont()) + kLineSpacing : 0;
  return kRowPadY + kTitleLine + kLineSpacing + summary + kTimeLine + kRowPadY;
}

bool NativeOperationHistorySheet::undoSpinnerTurns() const { return spin_.state() == QAbstractAnimation::Running; }

void NativeOperationHistorySheet::askUndo(const OperationHistorySummary& op) {
  // One undo at a time: a request made while another runs is ignored without opening a box.
  if (store_->undoingOpID()) return;
  // Kept as a copy, because the list may be reloaded while the question is open.
  confirmUndoOp_ = op;
  if (confirmation_) confirmation_->deleteLater();
  QMessageBox* box = DSConfirmBox::make({.title = QStringLiteral("确认安全撤销？"),
                                         .detail = OperationHistoryLook::confirmMessage(op.kind),
                                         .action = QStringLiteral("执行撤销"),
                                         .actionRole = QMessageBox::DestructiveRole,
                                         .icon = QMessageBox::Warning},
                                        this);
  confirmation_ = box;
  connect(box, &QMessageBox::finished, this, [this, box] {
    // Takes the pending operation out whatever the answer, so a cancelled request leaves nothing
    // behind and a confirmed one is used once.
    const std::optional<OperationHistorySummary> pending = std::exchange(confirmUndoOp_, std::nullopt);
    if (DSConfirmBox::confirmed(*box) && pending) store_->undo(*pending);
  });
  // Returns at once instead of waiting for the answer, which arrives through finished above.
  box->open();
}

// Safe to think of as a full refresh: it derives what is shown from the store's present state, so
// it can run after any change, however small.
void NativeOperationHistorySheet::sync() {
  const auto& store = *store_;
  refresh_->setEnabled(!store.isLoading());
  // The loading page appears only when there is nothing to show; a reload with rows present keeps
  // the list on screen.
  if (store.isLoading() && store.operations().empty()) {
    left_->setCurrentIndex(0);
  } else if (store.operations().empty()) {
    left_->setCurrentIndex(1);
  } else {
    left_->setCurrentIndex(2);
    // The list has the keyboard from the start, as a sheet's list does; its ring waits for a key.
    if (!listFocused_) {
      listFocused_ = true;
      list_->setFocus(Qt::OtherFocusReason);
    }
  }
  // Comes before the selection, since row numbers and positions only make sense once the list
  // knows the current operations.
  list_->reload();
  // Stays −1 when nothing is selected or the selected operation is not in the loaded list, for
  // instance after a change of filter; then nothing is scrolled.
  int selected = -1;
  for (size_t i = 0; store.selectedOpID() && i < store.operations().size(); ++i) {
    if (store.operations()[i].opId == *store.selectedOpID()) selected = int(i);
  }
  list_->setCurrentRow(selected);
  if (selected >= 0) list_->scrollToRow(selected);
  DSActivitySpinner::setTurning(spin_, store.undoingOpID().has_value());
  if (store.errorMessage()) {
    error_->present(QStringLiteral("exclamationmark.triangle.fill"), DS::Color::danger, *store.errorMessage());
  } else {
    error_->hide();
  }
  // Conflicts and failures are shown only together with a notice. With seven conflicts and two
  // failures the banner gets five lines of the first and two of the second.
  if (store.undoNotice()) {
    std::vector<HistoryBanner::Line> lines;
    const auto& conflicts = store.lastConflicts();
    for (size_t i = 0; i < conflicts.size() && i < kBannerLines; ++i) {
      lines.push_back({QStringLiteral("• 冲突保护：") + QFileInfo(conflicts[i].path).fileName() + QStringLiteral(" — ") +
                           conflicts[i].reason,
                       DS::System::orange});
    }
    const auto& failures = store.lastFailures();
    for (size_t i = 0; i < failures.size() && i < kBannerLines; ++i) {
      lines.push_back({QStringLiteral("• 失败：") + QFileInfo(failures[i].path).fileName() + QStringLiteral(" — ") +
                           failures[i].error,
                       DS::Color::danger});
    }
    const bool calm = conflicts.empty();
    notice_->present(calm ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.shield.fill"),
                  calm ? DS::Color::success : DS::System::orange, *store.undoNotice(), std::move(lines));
  } else {
    notice_->hide();
  }
}

void NativeOperationHistorySheet::paintRow(QPainter& p, int row, const QRectF& r, bool hovered) {
  const OperationHistorySummary& op = store_->operations()[size_t(row)];
  const bool selected = store_->selectedOpID() == op.opId;
  QPainterPath background;
  background.addRoundedRect(r, 8, 8);
  // Selection wins over hover, so a selected row looks the same under the pointer.
  if (selected) {
    p.fillPath(background, HistoryPaint::withAlpha(HistoryPaint::color(DS::Color::accent), 0.14));
  } else if (hovered) {
    p.fillPath(background, HistoryPaint::color(DS::Color::subtleFill));
  }
  const QColor status = HistoryPaint::color(OperationHistoryLook::statusColor(op));
  const qreal x = r.left() + kRowPadX;
  const qreal w = r.width() - 2 * kRowPadX;
  const qreal titleMid = r.top() + kRowPadY + kTitleLine / 2;
  HistoryPaint::symbol(p, QRectF(x, titleMid - 6.5, 13, 13), OperationHistoryLook::kindIcon(op.kind), status);
  // Painted before the title, because its left edge decides how much room the title has.
  const QRectF pill = HistoryPaint::pill(p, r.right() - kRowPadX, titleMid, OperationHistoryLook::statusPill(op),
                                         DS::Font::system(10.5, QFont::Medium), status, true);
  // The title starts 19 points in, after the 13-point symbol and a gap of 6, and ends 6 before the
  // pill. With x at 8 and the pill at 250 it starts at 27, is at most 217 wide and ends at 244.
  HistoryPaint::text(p, QPointF(x + 19, titleMid), op.title, DS::Font::system(12.5, QFont::DemiBold),
                     HistoryPaint::color(DS::System::label), pill.left() - x - 25);
  const QStringList summary = summaryLines(op, r.width());
  DSClampedLabel::paint(p, QPointF(x, r.top() + kRowPadY + kTitleLine + kLineSpacing), summary, summaryFont(),
                        HistoryPaint::color(DS::System::label));
  // Worked out even when the row has no undo, because its centre also places the time line.
  // Translating the list's own button rectangle keeps the drawn capsule on the area that takes the
  // click.
  const QRectF undo = undoRect(r.size()).translated(r.topLeft());
  HistoryPaint::text(p, QPointF(x, undo.center().y()), OperationHistoryLook::createdAtText(op.createdAt),
                     DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced),
                     HistoryPaint::color(DS::System::secondaryLabel), w - (op.canUndo ? undo.width() + 8 : 0));
  if (op.canUndo) {
    // Any running undo dims the button in every row that has one, matching the disabled state
    // given to the list; only the row being undone swaps its arrow for the spinner.
    const bool busy = store_->undoingOpID().has_value();
    QColor orange = HistoryPaint::color(DS::System::orange);
    if (busy) orange = HistoryPaint::withAlpha(orange, 0.45);
    QPainterPath capsule;
    capsule.addRoundedRect(undo, undo.height() / 2, undo.height() / 2);
    p.fillPath(capsule, HistoryPaint::withAlpha(orange, 0.14));
    const bool mine = store_->undoingOpID() == op.opId;
    const QRectF glyph(undo.left() + 9, undo.center().y() - 5.5, 11, 11);
    if (mine) {
      DSActivitySpinner::paint(p, glyph, orange, spin_.currentValue().toInt());
    } else {
      HistoryPaint::symbol(p, glyph, QStringLiteral("arrow.uturn.backward"), orange);
    }
    HistoryPaint::text(p, QPointF(glyph.right() + 4, undo.center().y()), QStringLiteral("撤销"), undoFont(), orange, 40);
  }
}

void NativeOperationHistorySheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The canvas goes first, as the header bar is painted over its top 58 points.
  p.fillRect(rect(), HistoryPaint::color(DS::Color::canvas));
  p.fillRect(QRect(0, 0, width(), kHeaderHeight), HistoryPaint::color(DS::Color::barSurface));
}
