/*
 * Shows the operation selected in the store: a placeholder while nothing is selected, else a
 * header above a stack of loading, entry list and empty pages. The constructor builds the widgets
 * once; from then on the store's changed signal leads to sync, which copies the selected operation
 * into the header and picks the body page. Rows hold no data of their own: the list's callbacks
 * read the store's current detail whenever they are asked. When the entries differ from the last
 * ones, sync also starts checkFilesExist, whose result in presentFiles_ decides which rows offer
 * the reveal button. entryHeight and paintEntry walk the same layout and must be changed together.
 */
#include "OperationDetailPane.h"

#include "HistoryPaint.h"
#include "HistoryPaintedBox.h"
#include "NativeOperationHistoryStore.h"
#include "OperationHistoryLook.h"
#include "PaintedRowList.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSHairline.h"
#include "design/DSClampedLabel.h"
#include "design/DSPillButton.h"
#include "design/DSSymbolView.h"
#include "design/ToneLabel.h"

#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace {

constexpr qreal kEntryPadY = 6;
constexpr qreal kEntrySpacing = 3;
// The status icon spans x 4 to 17 of the row, so text starting at 27 leaves a gap of 10.
constexpr qreal kEntryTextX = 27;
// Kept free at the right of each row, with or without a reveal button. In a row 400 wide the text
// spans 27 to 360 and revealRect gives 370 to 390.
constexpr qreal kRevealRoom = 40;

// Row measuring and row painting both take their fonts from these four functions; a size changed
// here changes both, which keeps row heights in step with what is drawn.
QFont nameFont() { return DS::Font::system(12, QFont::Medium); }
QFont smallFont() { return DS::Font::system(10.5); }
QFont tagsFont() { return DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced); }
QFont errorFont() { return DS::Font::system(11); }

// Wraps the tags to at most two lines. Used for measuring as well as painting, so both see the
// same line breaks at the same width.
QStringList tagLines(const OperationHistoryEntry& entry, qreal width) {
  if (!entry.changedTags || entry.changedTags->isEmpty()) return {};
  return DSClampedLabel::lines(OperationHistoryLook::tagsLine(*entry.changedTags), tagsFont(), width, 2);
}

// The limit of 0 means no limit: a long error is wrapped in full and makes its row taller.
QStringList errorLines(const OperationHistoryEntry& entry, qreal width) {
  return DSClampedLabel::lines(entry.error, errorFont(), width, 0);
}

// The label has no parent yet; the stack or layout it is added to takes ownership.
QLabel* centredText(const QString& text) {
  auto* label = new ToneLabel(text, DS::Font::system(12.5), DS::System::secondaryLabel);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// The order of the addWidget calls is a contract: pages_ holds the placeholder at 0 and the detail
// at 1, body_ holds loading at 0, entries at 1 and empty at 2. sync and bodyState use these
// numbers directly.
OperationDetailPane::OperationDetailPane(NativeOperationHistoryStore& store,
                                         std::function<void(const OperationHistorySummary&)> askUndo,
                                         std::function<void(const QString&)> reveal, QWidget* parent)
    : QWidget(parent), store_(store), askUndo_(std::move(askUndo)), reveal_(std::move(reveal)) {
  setMinimumWidth(420);
  pages_ = new QStackedWidget(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(pages_);

  pages_->addWidget(centredText(QStringLiteral("从左侧选择一条操作记录查看明细与撤销能力")));

  auto* detail = new QWidget;
  auto* column = new QVBoxLayout(detail);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The header grows with its texts.
  header_ = new QWidget;
  auto* headerColumn = new QVBoxLayout(header_);
  headerColumn->setContentsMargins(14, 14, 14, 14);
  headerColumn->setSpacing(8);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(12);
  title_ = new DSClampedLabel(QString(), DS::Font::system(14, QFont::DemiBold), DS::System::label, 0);
  titleRow->addWidget(title_, 1, Qt::AlignTop);
  undo_ = DSPillButton::primary(QString(), nullptr, 27);
  undo_->setSymbol(QStringLiteral("arrow.uturn.backward"));
  undo_->setFocusPolicy(Qt::TabFocus);
  connect(undo_, &QPushButton::clicked, this, [this] {
    // The selection is looked up at the moment of the click, so no pointer to a summary outlives a
    // change in the store, and a click without a selection does nothing.
    if (const OperationHistorySummary* op = store_.selectedOperation()) askUndo_(*op);
  });
  titleRow->addWidget(undo_, 0, Qt::AlignTop);
  headerColumn->addLayout(titleRow);
  summary_ = new DSClampedLabel(QString(), DS::Font::system(12), DS::System::secondaryLabel, 0);
  headerColumn->addWidget(summary_);
  // Paints the counters straight from the store, so sync only has to ask for a repaint. The chips
  // run in one row and do not wrap.
  chips_ = new HistoryPaintedBox([this](QPainter& p, const QRectF&) {
    const OperationHistorySummary* op = store_.selectedOperation();
    if (!op) return;
    qreal x = 0;
    const QFont chipFont = DS::Font::system(11);
    const QFont valueFont = DS::Font::system(11, QFont::DemiBold);
    for (const auto& chip : OperationHistoryLook::statChips(*op)) {
      const QString value = QString::number(chip.value);
      // Padding of 8 on both sides and a gap of 4 between title and number. A title 22 wide and a
      // number 14 wide give 22 + 4 + 14 + 16 = 56; the number starts at 34, and the next chip at
      // 68.
      const qreal cw = HistoryPaint::textWidth(chip.title, chipFont) + 4 + HistoryPaint::textWidth(value, valueFont) + 16;
      QPainterPath path;
      const QRectF r(x, 0, cw, 20);
      // A radius of half the height of 20 rounds the ends fully.
      path.addRoundedRect(r, 10, 10);
      p.fillPath(path, HistoryPaint::withAlpha(HistoryPaint::color(DS::System::secondaryLabel), 0.16));
      const qreal tw = HistoryPaint::text(p, QPointF(x + 8, 10), chip.title, chipFont,
                                          HistoryPaint::color(DS::System::secondaryLabel), cw);
      HistoryPaint::text(p, QPointF(x + 8 + tw + 4, 10), value, valueFont, HistoryPaint::color(chip.color), cw);
      x += cw + 12;
    }
  });
  chips_->setFixedHeight(20);
  headerColumn->addWidget(chips_);
  note_ = new HistoryPaintedBox([](QPainter& p, const QRectF& r) {
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    p.fillPath(path, HistoryPaint::withAlpha(HistoryPaint::color(DS::System::secondaryLabel), 0.16));
  });
  auto* noteRow = new QHBoxLayout(note_);
  noteRow->setContentsMargins(8, 8, 8, 8);
  noteRow->setSpacing(6);
  noteIcon_ = new DSSymbolView(QStringLiteral("info.circle"), 13, DS::Color::info);
  noteRow->addWidget(noteIcon_, 0, Qt::AlignTop);
  limitation_ = new DSClampedLabel(QString(), DS::Font::system(11.5), DS::System::secondaryLabel, 0);
  noteRow->addWidget(limitation_, 1);
  headerColumn->addWidget(note_);
  // Maximum stops the header from growing past its size hint, so spare height goes to body_, which
  // is added with stretch 1.
  header_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  column->addWidget(header_);
  column->addWidget(new DSHairline);

  body_ = new QStackedWidget;
  auto* loading = new QWidget;
  auto* loadingLayout = new QVBoxLayout(loading);
  spinner_ = new DSActivitySpinner(16, HistoryPaint::color(DS::System::secondaryLabel));
  loadingLayout->addStretch();
  loadingLayout->addWidget(spinner_, 0, Qt::AlignHCenter);
  loadingLayout->addWidget(centredText(QStringLiteral("读取明细…")));
  loadingLayout->addStretch();
  body_->addWidget(loading);
  PaintedRowList::Callbacks rows;
  // Without a detail the list has 0 rows. The callbacks below dereference the detail unchecked and
  // so rely on being asked only for rows below this count.
  rows.rowCount = [this] { return store_.detail() ? int(store_.detail()->entries.size()) : 0; };
  rows.paintRow = [this](QPainter& p, int row, const QRectF& r, const PaintedRowList::RowState&) { paintEntry(p, row, r); };
  rows.rowHeight = [this](int row, qreal width) { return entryHeight(store_.detail()->entries[size_t(row)], width); };
  rows.buttons = [this](int row, const QSizeF& size) {
    std::vector<PaintedRowList::Button> out;
    if (!canReveal(row)) return out;
    const QString path = store_.detail()->entries[size_t(row)].filePath;
    const QString name = QStringLiteral("在文件管理器中显示");
    // The rectangle is relative to the row's own top left corner, hence the origin at 0, 0. The
    // path is captured by value, so the action still has its file if the store replaces the detail
    // in the meantime.
    out.push_back({name, revealRect(QRectF(QPointF(0, 0), size)), true, name, [this, path] { reveal_(path); }});
    return out;
  };
  rows.accessibleName = [this](int row) { return QFileInfo(store_.detail()->entries[size_t(row)].filePath).fileName(); };
  rows.accessibleDescription = [this](int row) {
    const OperationHistoryEntry& entry = store_.detail()->entries[size_t(row)];
    QStringList parts{entry.filePath, QStringLiteral("状态: ") + OperationHistoryLook::entryLook(entry.status).label,
                      QStringLiteral("方式: ") + OperationHistoryLook::writeModeLabel(entry.writeMode)};
    if (!entry.error.isEmpty()) parts << entry.error;
    return parts.join(QLatin1Char('\n'));
  };
  rows.isSelected = [](int) { return false; };
  entries_ = new PaintedRowList(88, 2, std::move(rows));
  entries_->setAccessibleName(QStringLiteral("逐文件明细"));
  body_->addWidget(entries_);
  body_->addWidget(centredText(QStringLiteral("无逐文件明细")));
  column->addWidget(body_, 1);
  pages_->addWidget(detail);

  connect(&store_, &NativeOperationHistoryStore::changed, this, &OperationDetailPane::sync);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  // The store may already have a selection that was made before the connection above, so the first
  // state is read here. It has to come last because sync touches nearly all the widgets built
  // above.
  sync();
}

QString OperationDetailPane::bodyState() const {
  if (pages_->currentIndex() == 0) return QStringLiteral("placeholder");
  switch (body_->currentIndex()) {
    case 0:
      return QStringLiteral("loading");
    case 1:
      return QStringLiteral("entries");
    default:
      return QStringLiteral("empty");
  }
}

// A square of 20, ending 10 before the row's right edge. The list's button and the painted icon
// both use it, so the clickable area and the picture coincide.
QRectF OperationDetailPane::revealRect(const QRectF& rowRect) const {
  return QRectF(rowRect.right() - 30, rowRect.top() + 10, 20, 20);
}

// The range check comes before the lookup, so a row number left over from a longer detail, or no
// detail at all, gives false.
bool OperationDetailPane::canReveal(int row) const {
  const auto& detail = store_.detail();
  return detail && row >= 0 && row < int(detail->entries.size()) &&
         presentFiles_.contains(detail->entries[size_t(row)].filePath);
}

// Looks the files up on a pool thread and resumes with the set of those found. Until then
// presentFiles_ keeps its former content.
QCoro::Task<> OperationDetailPane::checkFilesExist(QStringList paths) {
  QPointer<OperationDetailPane> self(this);
  // Each call takes a new number, which marks the checks still running as outdated.
  const quint64 check = ++existenceCheck_;
  QFuture<QSet<QString>> looking = QtConcurrent::run([paths = std::move(paths)] {
    QSet<QString> present;
    for (const QString& path : paths) {
      if (QFileInfo::exists(path)) present.insert(path);
    }
    return present;
  });
  QSet<QString> present = co_await looking;
  // The pane may have been destroyed during the wait, so self is tested before any member is read.
  // A differing number means a later check has started, and this older result must not overwrite
  // that one's.
  if (!self || check != existenceCheck_) co_return;
  presentFiles_ = std::move(present);
  // A repaint is enough: the room for the button is reserved in each row, so row heights don't
  // depend on which files exist.
  entries_->viewport()->update();
}

qreal OperationDetailPane::entryHeight(const OperationHistoryEntry& entry, qreal width) {
  const qreal textWidth = width - kEntryTextX - kRevealRoom;
  // The fixed part: the name line, then two small lines for the path and for status with write
  // mode. With line heights of 15 and 13 this is 6 + 15 + 3 + 2 * 16 = 56, and a row without tags
  // or error ends up at 56 - 3 + 6 = 59.
  qreal h = kEntryPadY + DS::Font::lineHeight(nameFont()) + kEntrySpacing + 2 * (DS::Font::lineHeight(smallFont()) + kEntrySpacing);
  if (const QStringList tags = tagLines(entry, textWidth); !tags.isEmpty()) {
    h += DSClampedLabel::height(static_cast<int>(tags.size()), tagsFont()) + kEntrySpacing;
  }
  if (const QStringList error = errorLines(entry, textWidth); !error.isEmpty()) {
    h += DSClampedLabel::height(static_cast<int>(error.size()), errorFont()) + kEntrySpacing;
  }
  // Each block added its spacing below itself, so the last one is taken off before the bottom
  // padding.
  return h - kEntrySpacing + kEntryPadY;
}

void OperationDetailPane::sync() {
  const OperationHistorySummary* op = store_.selectedOperation();
  pages_->setCurrentIndex(op ? 1 : 0);
  if (!op) return;
  title_->setText(op->title);
  summary_->setText(op->summary);
  summary_->setVisible(!op->summary.isEmpty());
  undo_->setVisible(op->canUndo);
  undo_->setText(OperationHistoryLook::undoButtonTitle(op->kind));
  // One running undo disables the button for whichever operation is selected, not just for the one
  // being undone.
  undo_->setEnabled(!store_.undoingOpID());
  note_->setVisible(!op->limitation.isEmpty());
  limitation_->setText(op->limitation);
  noteIcon_->setSymbol(op->canUndo ? QStringLiteral("info.circle") : QStringLiteral("lock.shield"));
  noteIcon_->setTone(op->canUndo ? DS::Color::info : DS::System::secondaryLabel);
  chips_->update();
  const auto& detail = store_.detail();
  // The spinner page shows only when there is nothing to show yet; during a reload with a detail
  // at hand the rows stay visible.
  if (store_.isLoadingDetail() && !detail) {
    body_->setCurrentIndex(0);
  } else if (detail && !detail->entries.empty()) {
    body_->setCurrentIndex(1);
  } else {
    body_->setCurrentIndex(2);
  }
  // A new detail, or an undo that changed its statuses, may have moved files.
  QStringList paths;
  if (detail) {
    // Despite the names, paths and checkedPaths_ hold the entries' id() values; the real file
    // paths are collected in files below.
    for (const auto& entry : detail->entries) paths.push_back(entry.id());
  }
  // Rows are laid out again only for other entries (a detail may list thousands of files); an
  // undo that changed their statuses, or their errors, counts as other entries.
  if (paths != checkedPaths_) {
    checkedPaths_ = paths;
    QStringList files;
    if (detail) {
      for (const auto& entry : detail->entries) files.push_back(entry.filePath);
    }
    // Not awaited: sync goes on at once, and the check repaints the list when it is done. With no
    // detail the list is empty, which clears presentFiles_.
    checkFilesExist(std::move(files));
    entries_->reload();
  } else {
    entries_->viewport()->update();
  }
}

void OperationDetailPane::paintEntry(QPainter& p, int row, const QRectF& r) {
  const auto& entry = store_.detail()->entries[size_t(row)];
  const auto look = OperationHistoryLook::entryLook(entry.status);
  HistoryPaint::symbol(p, QRectF(r.left() + 4, r.top() + kEntryPadY + 2, 13, 13), look.icon, HistoryPaint::color(look.color));
  const qreal x = r.left() + kEntryTextX;
  // Has to equal the text width in entryHeight; otherwise tags and errors would wrap into another
  // number of lines than the row has height for.
  const qreal w = r.width() - kEntryTextX - kRevealRoom;
  const QColor secondary = HistoryPaint::color(DS::System::secondaryLabel);
  qreal y = r.top() + kEntryPadY;
  // Returns the vertical middle of the current line and moves y to the next, so the calls must
  // follow the order of the lines. From y = 6 with a line height of 15 it returns 13.5 and leaves
  // y at 24.
  const auto line = [&](const QFont& font) {
    const qreal mid = y + DS::Font::lineHeight(font) / 2;
    y += DS::Font::lineHeight(font) + kEntrySpacing;
    return mid;
  };
  HistoryPaint::text(p, QPointF(x, line(nameFont())), QFileInfo(entry.filePath).fileName(), nameFont(),
                     HistoryPaint::color(DS::System::label), w);
  HistoryPaint::text(p, QPointF(x, line(smallFont())), entry.filePath, smallFont(), secondary, w, Qt::ElideMiddle);
  // Stored because status and write mode share this line; a second call to line would push the
  // write mode one line down.
  const qreal statusMid = line(smallFont());
  const qreal sw = HistoryPaint::text(p, QPointF(x, statusMid), QStringLiteral("状态: ") + look.label, smallFont(), secondary, w);
  HistoryPaint::text(p, QPointF(x + sw + 8, statusMid),
                     QStringLiteral("方式: ") + OperationHistoryLook::writeModeLabel(entry.writeMode), smallFont(), secondary,
                     w - sw - 8);
  if (const QStringList tags = tagLines(entry, w); !tags.isEmpty()) {
    DSClampedLabel::paint(p, QPointF(x, y), tags, tagsFont(), HistoryPaint::color(DS::Color::accent));
    y += DSClampedLabel::height(static_cast<int>(tags.size()), tagsFont()) + kEntrySpacing;
  }
  if (const QStringList error = errorLines(entry, w); !error.isEmpty()) {
    const bool conflict = entry.status == QLatin1String("undo_conflict");
    DSClampedLabel::paint(p, QPointF(x, y), error, errorFont(),
                          HistoryPaint::color(conflict ? DS::System::orange : DS::Color::danger));
  }
  // The same set canReveal consults, so the icon appears just where the list has a button.
  if (presentFiles_.contains(entry.filePath)) {
    HistoryPaint::symbol(p, revealRect(r).adjusted(2, 2, -2, -2), QStringLiteral("finder"), secondary);
  }
}
