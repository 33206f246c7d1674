/*
 * Presents a copy of an import journal in a dialog and builds its whole content anew when
 * something changes. The constructor, setJournal and selectCategory store their input and call
 * rebuild, which swaps content_ for a fresh widget tree made from journal_, canAct_ and selected_.
 * The chips, list_ and retry_ point into that tree, so a pointer fetched through the accessors
 * must not be kept across a rebuild. User actions leave as signals: retry and rescan close the
 * sheet first, while flushing the index and revealing a file leave it open.
 */
#include "ApplePhotoImportReportSheet.h"

#include "applephotos/ApplePhotoFailureList.h"
#include "applephotos/ApplePhotoSheetParts.h"
#include "applephotos/ApplePhotoSheetSurface.h"
#include "applephotos/ApplePhotoSymbolView.h"

#include "core/UiLocale.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/ToneLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The first title stands for all failures and title i + 1 for entry i of
// failureCountsByCategory(); rebuild relies on this order to pair chips with categories. Five
// failures split 3 and 2 give three titles, the first being "全部失败 (5)".
QStringList ApplePhotoImportReportSheet::chipTitles(const ApplePhotoImportJournal& journal) {
  QStringList titles{QStringLiteral("全部失败 (%1)").arg(journal.failures.size())};
  for (const auto& [category, count] : journal.failureCountsByCategory()) titles << QStringLiteral("%1 (%2)").arg(title(category)).arg(count);
  return titles;
}

// Without a recorded error the text says "等待重试" in its place. Unlike the chip titles, the count is
// formatted by the UI locale.
QString ApplePhotoImportReportSheet::indexExplanation(const ApplePhotoImportJournal& journal) {
  return QStringLiteral("已有 ") + UiLocale::locale().toString(journal.pendingIndexAssetCount()) +
         QStringLiteral(" 张成功写入系统相册但尚未更新 apple_photos_index.json：") + journal.indexSyncError.value_or(QStringLiteral("等待重试")) +
         QStringLiteral("。重试前会自动跳过这些照片，不会重复导入。");
}

// The journal is copied, so later changes to the caller's object show up only through setJournal.
ApplePhotoImportReportSheet::ApplePhotoImportReportSheet(const ApplePhotoImportJournal& journal, bool canAct, QWidget* parent)
    : QDialog(parent), journal_(journal), canAct_(canAct) {
  setObjectName(QStringLiteral("applePhotos.reportSheet"));
  setWindowTitle(QStringLiteral("系统相册导入报告"));
  setWindowModality(Qt::WindowModal);
  // With the width fixed, adjustSize() at the end of rebuild changes only the height.
  setFixedWidth(640);
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

// An unchanged journal returns early, since a rebuild would throw away the widgets along with
// their scroll position and focus. The chosen category survives a real change and filters the new
// journal too.
void ApplePhotoImportReportSheet::setJournal(const ApplePhotoImportJournal& journal, bool canAct) {
  if (journal == journal_ && canAct == canAct_) return;
  journal_ = journal;
  canAct_ = canAct;
  rebuild();
}

// nullopt selects all failures. The rebuild happens within this call, so widgets obtained from the
// sheet earlier are on their way out when it returns.
void ApplePhotoImportReportSheet::selectCategory(std::optional<ApplePhotoImportFailureCategory> category) {
  selected_ = category;
  rebuild();
}

void ApplePhotoImportReportSheet::rebuild() {
  using namespace ApplePhotoSheetParts;
  // Deletion is deferred because a button inside the old content may still be delivering the click
  // that led here, for example when a flush is answered with setJournal at once. Hiding it right
  // away takes it out of the layout, so adjustSize() below measures only the new content.
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  // The old chips go away with the old content. list_ and retry_ are likewise reset below on every
  // path, to a new widget or to null.
  chips_.clear();
  content_ = new QWidget(this);
  body_->addWidget(content_);
  const QLocale l = UiLocale::locale();
  const ApplePhotoImportJournal& j = journal_;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);

  // Title, headline, close.
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(new ToneLabel(QStringLiteral("系统相册导入报告 · ") + j.label, DS::Font::system(15.5, QFont::DemiBold), DS::System::label, content_));
  titles->addWidget(new ToneLabel(j.headline(), DS::Font::caption(), DS::System::secondaryLabel, content_));
  auto* close = qobject_cast<QPushButton*>(closeCircle(content_));
  connect(close, &QPushButton::clicked, this, &ApplePhotoImportReportSheet::reject);
  auto* header = new QHBoxLayout;
  header->addLayout(titles, 1);
  header->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(header);

  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(10);
  tiles->addWidget(figureTile(QStringLiteral("已处理"), l.toString(j.processedCount) + QStringLiteral(" / ") + l.toString(j.totalRequested),
                              DS::System::label, {}, 15, content_), 1);
  tiles->addWidget(figureTile(QStringLiteral("已写入照片"), l.toString(j.succeededCount()) + QStringLiteral(" 张"), DS::Color::success, {}, 15, content_), 1);
  tiles->addWidget(figureTile(QStringLiteral("照片失败"), l.toString(j.failedCount()) + QStringLiteral(" 张"),
                              j.failedCount() >= 1 ? DS::Color::danger : DS::System::secondaryLabel, {}, 15, content_), 1);
  tiles->addWidget(figureTile(QStringLiteral("未处理"), l.toString(j.pendingCount()) + QStringLiteral(" 张"), DS::System::secondaryLabel, {}, 15, content_), 1);
  column->addLayout(tiles);

  // Adds one notice box to the column. The labels in `texts` were created as children of content_;
  // adding their layout to the box's row moves them into the box. Its button follows canAct_ here,
  // so callers only create and connect it.
  const auto notice = [&](const QString& symbol, const DynamicColor& tint, const DynamicColor& fill, QLayout* texts, DSPillButton* button) {
    auto* box = new ApplePhotoSheetSurface(fill, DynamicColor::fixed(Qt::transparent), 10, 0, content_);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(new ApplePhotoSymbolView(symbol, 14, tint, box));
    row->addLayout(texts, 1);
    button->setParent(box);
    button->setEnabled(canAct_);
    row->addWidget(button);
    column->addWidget(box);
  };
  if (j.hasPendingIndexSync()) {
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ToneLabel(QStringLiteral("本地索引待同步（不计入照片失败）"), DS::Font::system(11.5, QFont::DemiBold), DS::System::label, content_));
    auto* explanation = new ToneLabel(indexExplanation(j), DS::Font::system(10.5), DS::System::secondaryLabel, content_);
    explanation->setWordWrap(true);
    texts->addWidget(explanation);
    auto* flush = DSPillButton::scroll(QStringLiteral("立即补刷索引"), content_, 26, true);
    // The sheet stays open on this click, so the result can be shown in it through setJournal.
    connect(flush, &DSPillButton::clicked, this, &ApplePhotoImportReportSheet::flushIndex);
    notice(QStringLiteral("externaldrive.badge.timemachine"), DS::Color::accent, DS::Color::accentAmbient, texts, flush);
  }
  if (j.hasUncertainInFlight()) {
    auto* texts = new QVBoxLayout;
    auto* text = new ToneLabel(QStringLiteral("上次中断时有 %1 张正处于系统相册提交中，建议先点「重新核对图库」以确认它们是否已落库。")
                                   .arg(j.inFlightBatchPaths.size()),
                               DS::Font::system(10.5), DS::System::secondaryLabel, content_);
    text->setWordWrap(true);
    texts->addWidget(text);
    auto* rescan = DSPillButton::scroll(QStringLiteral("重新核对图库"), content_, 26);
    // The sheet closes before the signal goes out. reject() hides the dialog and does not destroy
    // it on the spot, so emitting afterwards still works.
    connect(rescan, &DSPillButton::clicked, this, [this] {
      reject();
      emit rescanLibrary();
    });
    notice(QStringLiteral("arrow.triangle.2.circlepath"), DS::Color::info, DS::Color::info.withOpacity(0.08), texts, rescan);
  }

  if (!j.failures.empty()) {
    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    const QStringList titles = chipTitles(j);
    // Comes from the same journal as the titles, so it has exactly one entry fewer: with three
    // titles, chip 2 takes counts[1], and chip 0 takes no category.
    const auto counts = j.failureCountsByCategory();
    for (int i = 0; i < titles.size(); ++i) {
      const std::optional<ApplePhotoImportFailureCategory> category =
          i == 0 ? std::nullopt : std::optional(counts[static_cast<size_t>(i - 1)].first);
      // Two empty optionals compare equal, so the "all" chip is the marked one while no category
      // is chosen.
      auto* chip = DSPillButton::scroll(titles[i], content_, 24, selected_ == category);
      chip->setObjectName(QStringLiteral("applePhotos.report.chip"));
      connect(chip, &DSPillButton::clicked, this, [this, category] {
        // Rebuilding deletes the chip: let its click finish first.
        QMetaObject::invokeMethod(this, [this, category] { selectCategory(category); }, Qt::QueuedConnection);
      });
      chipRow->addWidget(chip);
      chips_ << chip;
    }
    chipRow->addStretch();
    auto* chipStrip = new QWidget;
    chipStrip->setLayout(chipRow);
    // The sheet is 640 wide with margins of 20, which leaves 600 for the chips. Inside a scroll
    // area a longer row does not press against that width, and with both bars off the strip keeps
    // its height of 30.
    auto* chipScroll = new QScrollArea(content_);
    chipScroll->setWidget(chipStrip);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(30);
    chipScroll->setStyleSheet(QStringLiteral("background: transparent;"));
    column->addWidget(chipScroll);

    std::vector<ApplePhotoImportFailure> shown;
    for (const ApplePhotoImportFailure& f : j.failures) {
      if (!selected_ || f.category == *selected_) shown.push_back(f);
    }
    list_ = new ApplePhotoFailureList(content_);
    const int rows = static_cast<int>(shown.size());
    // n rows have n - 1 gaps between them; max() keeps the gap count from going negative when the
    // filter leaves no rows.
    const int natural = rows * ApplePhotoFailureList::kRowHeight + std::max(0, rows - 1) * ApplePhotoFailureList::kRowSpacing;
    // A short list still takes 180, and a long one stops at 300 so the dialog does not grow with
    // the number of failures.
    list_->setFixedHeight(std::clamp(natural, 180, 300));
    list_->onReveal = [this](const QString& path) { emit revealPath(path); };
    // The row count had to be read before this move, as `shown` must not be relied on afterwards.
    list_->setFailures(std::move(shown));
    column->addWidget(list_);
  } else {
    // Without failures there is no list, and failureList() returns null instead of a pointer into
    // the discarded content.
    list_ = nullptr;
    auto* none = new ToneLabel(QStringLiteral("本次导入没有失败的照片条目。"), DS::Font::caption(), DS::System::secondaryLabel, content_);
    none->setContentsMargins(0, 12, 0, 12);
    column->addWidget(none);
  }

  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  actions->addStretch();
  auto* closeButton = DSPillButton::scroll(QStringLiteral("关闭"), content_, 30);
  connect(closeButton, &DSPillButton::clicked, this, &ApplePhotoImportReportSheet::reject);
  actions->addWidget(closeButton);
  // Stays null when nothing failed, so callers of retryButton() must check it.
  retry_ = nullptr;
  if (j.failedCount() >= 1) {
    retry_ = DSPillButton::primary(QStringLiteral("仅重试失败项 (") + l.toString(j.failedCount()) + QStringLiteral(" 张)"), content_, 30);
    retry_->setObjectName(QStringLiteral("applePhotos.report.retry"));
    retry_->setEnabled(canAct_);
    // Closes first, then retries.
    connect(retry_, &DSPillButton::clicked, this, [this] {
      reject();
      emit retryFailed();
    });
    actions->addWidget(retry_);
  }
  column->addLayout(actions);
  // Runs last, once everything is in the column, because notices, chips and list change the height
  // needed.
  adjustSize();
}

void ApplePhotoImportReportSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::canvas.current());
}
