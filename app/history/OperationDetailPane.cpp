#include "OperationDetailPane.h"

#include "HistoryPaint.h"
#include "NativeOperationHistoryStore.h"
#include "OperationHistoryLook.h"
#include "PaintedRowList.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSHairline.h"
#include "design/DSPillButton.h"

#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace {

constexpr qreal kEntryHeight = 88;
constexpr int kHeaderHeight = 150;

// A widget that lets its owner paint it.
class PaintedBox : public QWidget {
 public:
  explicit PaintedBox(std::function<void(QPainter&)> paint, QWidget* parent = nullptr)
      : QWidget(parent), paint_(std::move(paint)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_(painter);
  }

 private:
  std::function<void(QPainter&)> paint_;
};

QLabel* centredText(const QString& text) {
  auto* label = new QLabel(text);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(DS::Font::system(12.5));
  return label;
}

}  // namespace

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
  header_ = new PaintedBox([this](QPainter& p) { paintHeader(p); });
  header_->setFixedHeight(kHeaderHeight);
  undo_ = DSPillButton::primary(QString(), header_, 27);
  undo_->setSymbol(QStringLiteral("arrow.uturn.backward"));
  connect(undo_, &QPushButton::clicked, this, [this] {
    if (const OperationHistorySummary* op = store_.selectedOperation()) askUndo_(*op);
  });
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
  entries_ = new PaintedRowList(kEntryHeight, 2,
                                {.rowCount = [this] { return store_.detail() ? int(store_.detail()->entries.size()) : 0; },
                                 .paintRow = [this](QPainter& p, int row, const QRectF& r, bool) { paintEntry(p, row, r); },
                                 .clicked =
                                     [this](int row, const QPointF& point) {
                                       if (!store_.detail() || row >= int(store_.detail()->entries.size())) return;
                                       const QString path = store_.detail()->entries[size_t(row)].filePath;
                                       const QRectF local(QPointF(0, 0), entries_->rowRect(row).size());
                                       if (revealRect(local).contains(point) && presentFiles_.contains(path)) reveal_(path);
                                     },
                                 .toolTip = [this](int row, const QPointF& point) {
                                   const QRectF local(QPointF(0, 0), entries_->rowRect(row).size());
                                   return canReveal(row) && revealRect(local).contains(point)
                                              ? QStringLiteral("在文件管理器中显示")
                                              : QString();
                                 }});
  body_->addWidget(entries_);
  body_->addWidget(centredText(QStringLiteral("无逐文件明细")));
  column->addWidget(body_, 1);
  pages_->addWidget(detail);

  connect(&store_, &NativeOperationHistoryStore::changed, this, &OperationDetailPane::sync);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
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

QRectF OperationDetailPane::revealRect(const QRectF& rowRect) const {
  return QRectF(rowRect.right() - 30, rowRect.top() + 10, 20, 20);
}

bool OperationDetailPane::canReveal(int row) const {
  const auto& detail = store_.detail();
  return detail && row >= 0 && row < int(detail->entries.size()) &&
         presentFiles_.contains(detail->entries[size_t(row)].filePath);
}

QCoro::Task<> OperationDetailPane::checkFilesExist(QStringList paths) {
  QPointer<OperationDetailPane> self(this);
  const quint64 check = ++existenceCheck_;
  QFuture<QSet<QString>> looking = QtConcurrent::run([paths = std::move(paths)] {
    QSet<QString> present;
    for (const QString& path : paths) {
      if (QFileInfo::exists(path)) present.insert(path);
    }
    return present;
  });
  QSet<QString> present = co_await looking;
  if (!self || check != existenceCheck_) co_return;
  presentFiles_ = std::move(present);
  entries_->viewport()->update();
}

void OperationDetailPane::sync() {
  const OperationHistorySummary* op = store_.selectedOperation();
  pages_->setCurrentIndex(op ? 1 : 0);
  if (!op) return;
  undo_->setVisible(op->canUndo);
  undo_->setText(OperationHistoryLook::undoButtonTitle(op->kind));
  undo_->setEnabled(!store_.undoingOpID());
  undo_->adjustSize();
  undo_->move(header_->width() - 14 - undo_->width(), 12);
  const auto& detail = store_.detail();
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
    for (const auto& entry : detail->entries) paths.push_back(entry.id());
  }
  if (paths != checkedPaths_) {
    checkedPaths_ = paths;
    QStringList files;
    if (detail) {
      for (const auto& entry : detail->entries) files.push_back(entry.filePath);
    }
    checkFilesExist(std::move(files));
  }
  entries_->reload();
  header_->update();
}

void OperationDetailPane::paintHeader(QPainter& p) {
  const OperationHistorySummary* op = store_.selectedOperation();
  if (!op) return;
  undo_->move(header_->width() - 14 - undo_->width(), 12);
  const qreal w = header_->width() - 28;
  const qreal titleRoom = w - (undo_->isVisible() ? undo_->width() + 12 : 0);
  HistoryPaint::text(p, QPointF(14, 26), op->title, DS::Font::system(14, QFont::DemiBold),
                     HistoryPaint::color(DS::System::label), titleRoom);
  HistoryPaint::text(p, QPointF(14, 50), op->summary, DS::Font::system(12), HistoryPaint::color(DS::System::secondaryLabel), w);
  qreal x = 14;
  const QFont chipFont = DS::Font::system(11);
  const QFont valueFont = DS::Font::system(11, QFont::DemiBold);
  for (const auto& chip : OperationHistoryLook::statChips(*op)) {
    const QString value = QString::number(chip.value);
    const qreal cw = HistoryPaint::textWidth(chip.title, chipFont) + 4 + HistoryPaint::textWidth(value, valueFont) + 16;
    QPainterPath path;
    const QRectF r(x, 64, cw, 20);
    path.addRoundedRect(r, 10, 10);
    p.fillPath(path, HistoryPaint::withAlpha(HistoryPaint::color(DS::System::secondaryLabel), 0.16));
    const qreal tw = HistoryPaint::text(p, QPointF(x + 8, 74), chip.title, chipFont,
                                        HistoryPaint::color(DS::System::secondaryLabel), cw);
    HistoryPaint::text(p, QPointF(x + 8 + tw + 4, 74), value, valueFont, HistoryPaint::color(chip.color), cw);
    x += cw + 12;
  }
  if (!op->limitation.isEmpty()) {
    const QRectF note(14, 94, w, 44);
    QPainterPath path;
    path.addRoundedRect(note, 8, 8);
    p.fillPath(path, HistoryPaint::withAlpha(HistoryPaint::color(DS::System::secondaryLabel), 0.16));
    HistoryPaint::symbol(p, QRectF(note.left() + 8, note.top() + 8, 13, 13),
                         op->canUndo ? QStringLiteral("info.circle") : QStringLiteral("lock.shield"),
                         HistoryPaint::color(op->canUndo ? DS::Color::info : DS::System::secondaryLabel));
    p.setFont(DS::Font::system(11.5));
    p.setPen(HistoryPaint::color(DS::System::secondaryLabel));
    p.drawText(note.adjusted(28, 6, -8, -4), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, op->limitation);
  }
}

void OperationDetailPane::paintEntry(QPainter& p, int row, const QRectF& r) {
  const auto& entry = store_.detail()->entries[size_t(row)];
  const auto look = OperationHistoryLook::entryLook(entry.status);
  HistoryPaint::symbol(p, QRectF(r.left() + 4, r.top() + 6, 13, 13), look.icon, HistoryPaint::color(look.color));
  const qreal x = r.left() + 27;
  const qreal w = r.width() - 27 - 40;
  const QColor secondary = HistoryPaint::color(DS::System::secondaryLabel);
  HistoryPaint::text(p, QPointF(x, r.top() + 12), QFileInfo(entry.filePath).fileName(), DS::Font::system(12, QFont::Medium),
                     HistoryPaint::color(DS::System::label), w);
  HistoryPaint::text(p, QPointF(x, r.top() + 28), entry.filePath, DS::Font::system(10.5), secondary, w, Qt::ElideMiddle);
  const qreal sw = HistoryPaint::text(p, QPointF(x, r.top() + 44), QStringLiteral("状态: ") + look.label,
                                      DS::Font::system(10.5), secondary, w);
  HistoryPaint::text(p, QPointF(x + sw + 8, r.top() + 44),
                     QStringLiteral("方式: ") + OperationHistoryLook::writeModeLabel(entry.writeMode), DS::Font::system(10.5),
                     secondary, w - sw - 8);
  qreal y = r.top() + 60;
  if (entry.changedTags && !entry.changedTags->isEmpty()) {
    HistoryPaint::text(p, QPointF(x, y), OperationHistoryLook::tagsLine(*entry.changedTags),
                       DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced), HistoryPaint::color(DS::Color::accent), w);
    y += 16;
  }
  if (!entry.error.isEmpty()) {
    const bool conflict = entry.status == QLatin1String("undo_conflict");
    HistoryPaint::text(p, QPointF(x, y), entry.error, DS::Font::system(11),
                       HistoryPaint::color(conflict ? DS::System::orange : DS::Color::danger), w);
  }
  if (presentFiles_.contains(entry.filePath)) {
    HistoryPaint::symbol(p, revealRect(r).adjusted(2, 2, -2, -2), QStringLiteral("finder"), secondary);
  }
}
