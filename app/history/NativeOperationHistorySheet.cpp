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
#include "design/DSPillButton.h"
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

constexpr int kHeaderHeight = 58;
constexpr int kBannerLines = 5;

QLabel* centred(const QString& text, qreal size) {
  auto* label = new QLabel(text);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(DS::Font::system(size));
  return label;
}

}  // namespace

NativeOperationHistorySheet::NativeOperationHistorySheet(const QUrl& baseUrl, std::function<void()> dismiss,
                                                         std::function<void(const QString&)> reveal, QWidget* parent)
    : QWidget(parent), store_(new NativeOperationHistoryStore(baseUrl, this)), dismiss_(std::move(dismiss)) {
  setFixedSize(kSize);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Header: painted by the sheet, buttons at its trailing end.
  auto* header = new QWidget;
  header->setFixedHeight(kHeaderHeight);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(18, 12, 18, 12);
  headerRow->setSpacing(12);
  headerRow->addStretch();
  refresh_ = DSPillButton::secondary(QStringLiteral("刷新"), nullptr, 27);
  refresh_->setSymbol(QStringLiteral("arrow.clockwise"));
  done_ = DSPillButton::primary(QStringLiteral("完成"), nullptr, 27);
  headerRow->addWidget(refresh_);
  headerRow->addWidget(done_);
  column->addWidget(header);
  column->addWidget(new DSHairline);
  connect(refresh_, &QPushButton::clicked, this, [this] { store_->loadOperations(); });
  connect(done_, &QPushButton::clicked, this, [this] {
    if (dismiss_) dismiss_();
  });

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
  chipScroll->setFixedHeight(chips_->height());
  chipScroll->setWidgetResizable(false);
  chipScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  chipScroll->setWidget(chips_);
  leftColumn->addWidget(chipScroll);
  leftColumn->addWidget(new DSHairline);
  left_ = new QStackedWidget;
  auto* loading = new QWidget;
  auto* loadingColumn = new QVBoxLayout(loading);
  loadingColumn->addStretch();
  loadingColumn->addWidget(new DSActivitySpinner(16, HistoryPaint::color(DS::System::secondaryLabel)), 0, Qt::AlignHCenter);
  loadingColumn->addWidget(centred(QStringLiteral("加载操作记录…"), 12));
  loadingColumn->addStretch();
  left_->addWidget(loading);
  left_->addWidget(centred(QStringLiteral("暂无此类操作记录"), 13));
  list_ = new PaintedRowList(kRowHeight, 6,
                             {.rowCount = [this] { return int(store_->operations().size()); },
                              .paintRow = [this](QPainter& p, int row, const QRectF& r, bool hovered) { paintRow(p, row, r, hovered); },
                              .clicked = [this](int row, const QPointF& point) { rowClicked(row, point); }});
  left_->addWidget(list_);
  leftColumn->addWidget(left_, 1);
  split->addWidget(leftPane);
  detail_ = new OperationDetailPane(
      *store_, [this](const OperationHistorySummary& op) { askUndo(op); },
      [this, reveal = std::move(reveal)](const QString& path) {
        if (reveal) {
          reveal(path);
        } else {
          FileManager::reveal({path}, this, [this](const QString& failure) { store_->showError(failure); });
        }
      });
  split->addWidget(detail_);
  // Wide enough for the whole row of chips where the pane's range allows it.
  const int leftWidth = std::clamp(chips_->width(), leftPane->minimumWidth(), leftPane->maximumWidth());
  split->setSizes({leftWidth, kSize.width() - leftWidth - split->handleWidth()});
  column->addWidget(split, 1);

  connect(store_, &NativeOperationHistoryStore::changed, this, &NativeOperationHistorySheet::sync);
  // A new filter loads its list; choosing the chip already chosen is no change.
  connect(store_, &NativeOperationHistoryStore::filterChanged, this, [this] { store_->loadOperations(); });
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  sync();
  store_->loadOperations();
}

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

QRectF NativeOperationHistorySheet::undoRect(const QSizeF& row) {
  return QRectF(row.width() - 10 - 62, row.height() - 10 - 20, 62, 20);
}

void NativeOperationHistorySheet::askUndo(const OperationHistorySummary& op) {
  if (store_->undoingOpID()) return;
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
    const std::optional<OperationHistorySummary> pending = std::exchange(confirmUndoOp_, std::nullopt);
    if (DSConfirmBox::confirmed(*box) && pending) store_->undo(*pending);
  });
  box->open();
}

void NativeOperationHistorySheet::sync() {
  const auto& store = *store_;
  refresh_->setEnabled(!store.isLoading());
  if (store.isLoading() && store.operations().empty()) {
    left_->setCurrentIndex(0);
  } else if (store.operations().empty()) {
    left_->setCurrentIndex(1);
  } else {
    left_->setCurrentIndex(2);
  }
  list_->reload();
  if (store.selectedOpID()) {
    for (size_t i = 0; i < store.operations().size(); ++i) {
      if (store.operations()[i].opId == *store.selectedOpID()) list_->scrollToRow(int(i));
    }
  }
  if (store.errorMessage()) {
    error_->present(QStringLiteral("exclamationmark.triangle.fill"), DS::Color::danger, *store.errorMessage());
  } else {
    error_->hide();
  }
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
  if (selected) {
    p.fillPath(background, HistoryPaint::withAlpha(HistoryPaint::color(DS::Color::accent), 0.14));
  } else if (hovered) {
    p.fillPath(background, HistoryPaint::color(DS::Color::subtleFill));
  }
  const QColor status = HistoryPaint::color(OperationHistoryLook::statusColor(op));
  const qreal x = r.left() + 8;
  const qreal w = r.width() - 16;
  HistoryPaint::symbol(p, QRectF(x, r.top() + 9, 13, 13), OperationHistoryLook::kindIcon(op.kind), status);
  const QRectF pill = HistoryPaint::pill(p, r.right() - 8, r.top() + 15, OperationHistoryLook::statusPill(op),
                                         DS::Font::system(10.5, QFont::Medium), status, true);
  HistoryPaint::text(p, QPointF(x + 19, r.top() + 15), op.title, DS::Font::system(12.5, QFont::DemiBold),
                     HistoryPaint::color(DS::System::label), pill.left() - x - 25);
  HistoryPaint::text(p, QPointF(x, r.top() + 36), op.summary, DS::Font::system(11.5), HistoryPaint::color(DS::System::label), w);
  HistoryPaint::text(p, QPointF(x, r.top() + 60), OperationHistoryLook::createdAtText(op.createdAt),
                     DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced),
                     HistoryPaint::color(DS::System::secondaryLabel), w - 80);
  if (op.canUndo) {
    const QRectF undo = undoRect(r.size()).translated(r.topLeft());
    const bool busy = store_->undoingOpID().has_value();
    QColor orange = HistoryPaint::color(DS::System::orange);
    if (busy) orange = HistoryPaint::withAlpha(orange, 0.45);
    QPainterPath capsule;
    capsule.addRoundedRect(undo, undo.height() / 2, undo.height() / 2);
    p.fillPath(capsule, HistoryPaint::withAlpha(orange, 0.14));
    const bool mine = store_->undoingOpID() == op.opId;
    const QRectF glyph(undo.left() + 9, undo.center().y() - 5.5, 11, 11);
    if (mine) {
      DSActivitySpinner::paint(p, glyph, orange, 0);
    } else {
      HistoryPaint::symbol(p, glyph, QStringLiteral("arrow.uturn.backward"), orange);
    }
    HistoryPaint::text(p, QPointF(glyph.right() + 4, undo.center().y()), QStringLiteral("撤销"), DS::Font::system(11, QFont::Medium),
                       orange, 40);
  }
}

void NativeOperationHistorySheet::rowClicked(int row, const QPointF& point) {
  if (row < 0 || row >= int(store_->operations().size())) return;
  const OperationHistorySummary op = store_->operations()[size_t(row)];
  if (op.canUndo && undoRect(list_->rowRect(row).size()).contains(point)) {
    if (!store_->undoingOpID()) askUndo(op);
    return;
  }
  if (store_->selectedOpID() != op.opId) store_->selectOperation(op.opId);
}

void NativeOperationHistorySheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), HistoryPaint::color(DS::Color::canvas));
  p.fillRect(QRect(0, 0, width(), kHeaderHeight), HistoryPaint::color(DS::Color::barSurface));
  const qreal mid = kHeaderHeight / 2.0;
  HistoryPaint::symbol(p, QRectF(18, mid - 9, 18, 18), QStringLiteral("clock.arrow.circlepath"),
                       HistoryPaint::color(DS::Color::accent));
  HistoryPaint::text(p, QPointF(48, mid - 9), QStringLiteral("操作记录与安全撤销"), DS::Font::system(14, QFont::DemiBold),
                     HistoryPaint::color(DS::System::label), 500);
  HistoryPaint::text(p, QPointF(48, mid + 10), QStringLiteral("统一追溯 EXIF 时间修改、GPS 补全、回收站移入与文件夹合并记录"),
                     DS::Font::system(11.5), HistoryPaint::color(DS::System::secondaryLabel), 560);
}
