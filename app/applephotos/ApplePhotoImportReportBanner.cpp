/*
 * Sums up one import run in a single row: an icon, a headline over a details line, and buttons
 * that appear only when the journal calls for them. The constructor builds every widget once and
 * forwards clicks as signals, so the banner starts no work itself. setJournal then fills those
 * widgets from a journal with the help of the static functions, and keeps the tint that paintEvent
 * uses for the background. Until its first call the texts are empty and the tint is transparent.
 */
#include "ApplePhotoImportReportBanner.h"

#include "applephotos/ApplePhotoCircleButton.h"
#include "applephotos/ApplePhotoSymbolView.h"

#include "core/UiLocale.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/ToneLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>


ApplePhotoImportReportBanner::ApplePhotoImportReportBanner(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("applePhotos.reportBanner"));
  icon_ = new ApplePhotoSymbolView(QStringLiteral("checkmark.circle.fill"), 14, DS::Color::success, this);
  headline_ = new ToneLabel(QString(), DS::Font::system(11.5, QFont::DemiBold), DS::System::label, this);
  details_line_ = new ToneLabel(QString(), DS::Font::system(10), DS::System::secondaryLabel, this);
  // A long index error or file path is cut, not allowed to widen the page; the tooltip has it all.
  headline_->setElideMode(Qt::ElideRight);
  details_line_->setElideMode(Qt::ElideRight);
  flush_ = DSPillButton::scroll(QStringLiteral("补刷本地索引"), this, 24, true);
  rescan_ = DSPillButton::scroll(QStringLiteral("重新核对图库"), this, 24);
  retry_ = DSPillButton::primary(QString(), this, 24);
  details_ = DSPillButton::scroll(QStringLiteral("查看明细"), this, 24);
  dismiss_ = new ApplePhotoCircleButton(22, 9.5, DS::System::label.withOpacity(0.05 / 0.85), this);
  dismiss_->setToolTip(QStringLiteral("收起本次导入提示"));
  dismiss_->setAccessibleName(QStringLiteral("收起本次导入提示"));
  // Tab still reaches these buttons, but a mouse click on one does not take the keyboard focus
  // from where it was.
  for (QWidget* w : std::initializer_list<QWidget*>{flush_, rescan_, retry_, details_}) w->setFocusPolicy(Qt::TabFocus);
  connect(flush_, &DSPillButton::clicked, this, &ApplePhotoImportReportBanner::flushIndex);
  connect(rescan_, &DSPillButton::clicked, this, &ApplePhotoImportReportBanner::rescanLibrary);
  connect(retry_, &DSPillButton::clicked, this, &ApplePhotoImportReportBanner::retryFailed);
  connect(details_, &DSPillButton::clicked, this, &ApplePhotoImportReportBanner::openDetails);
  // Only reports the click; the banner stays visible until the receiver hides it.
  connect(dismiss_, &QPushButton::clicked, this, &ApplePhotoImportReportBanner::dismissed);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(headline_);
  texts->addWidget(details_line_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(static_cast<int>(DS::Layout::headerH), 8, static_cast<int>(DS::Layout::headerH), 8);
  row->setSpacing(10);
  row->addWidget(icon_);
  // The stretch factor hands all spare width to the texts, which keeps the buttons at the right
  // edge.
  row->addLayout(texts, 1);
  row->addSpacing(8);
  for (QWidget* w : std::initializer_list<QWidget*>{flush_, rescan_, retry_, details_, dismiss_}) row->addWidget(w);
}

QString ApplePhotoImportReportBanner::icon(ApplePhotoImportRunStatus status) {
  using S = ApplePhotoImportRunStatus;
  switch (status) {
    case S::Running: return QStringLiteral("arrow.down.circle.fill");
    case S::Completed: return QStringLiteral("checkmark.circle.fill");
    case S::Cancelled: return QStringLiteral("stop.circle.fill");
    case S::Failed:
    case S::BlockedNeedsReconciliation: return QStringLiteral("xmark.octagon.fill");
    // These three share the warning triangle returned after the switch. Having no default label
    // lets the compiler warn when a new status is left out here.
    case S::CompletedWithFailures:
    case S::CompletedWithIndexPending:
    case S::Interrupted: break;
  }
  return QStringLiteral("exclamationmark.triangle.fill");
}

// Every status other than the three tested gets the accent colour, so a running or cancelled run
// differs from an interrupted one by its icon alone.
const DynamicColor& ApplePhotoImportReportBanner::tint(ApplePhotoImportRunStatus status) {
  using S = ApplePhotoImportRunStatus;
  if (status == S::Completed) return DS::Color::success;
  if (status == S::Failed || status == S::BlockedNeedsReconciliation) return DS::Color::danger;
  return DS::Color::accent;
}

// Each part is added only if the journal has something for it. Five failures in one category plus
// an index error "disk full" give "<category> 5 张 ｜ 索引未同步：disk full"; a journal with none of these
// gives an empty string, on which setJournal hides the line.
QString ApplePhotoImportReportBanner::detailsLine(const ApplePhotoImportJournal& journal) {
  QStringList parts;
  QStringList categories;
  for (const auto& [category, count] : journal.failureCountsByCategory()) {
    // Keeps the line short: a fourth category and those after it are left out, so the order in
    // which the journal returns them decides which three are named.
    if (categories.size() == 3) break;
    categories << title(category) + QLatin1Char(' ') + QString::number(count) + QStringLiteral(" 张");
  }
  if (!categories.isEmpty()) parts << categories.join(QStringLiteral(" · "));
  if (journal.indexSyncError && !journal.indexSyncError->isEmpty()) parts << QStringLiteral("索引未同步：") + *journal.indexSyncError;
  if (journal.journalWriteError && !journal.journalWriteError->isEmpty()) parts << *journal.journalWriteError;
  if (journal.hasUncertainInFlight()) {
    parts << QStringLiteral("中断时有 %1 张正写入系统相册，建议先重扫核对避免重复").arg(journal.inFlightBatchPaths.size());
  }
  return parts.join(QStringLiteral(" ｜ "));
}

// One condition is enough. Three of them are the tests by which setJournal shows the retry, flush
// and rescan buttons, so whenever one of those is visible the details button is too; a journal
// write error brings up the details button alone.
bool ApplePhotoImportReportBanner::offersDetails(const ApplePhotoImportJournal& journal) {
  return journal.failedCount() >= 1 || journal.hasPendingIndexSync() || journal.journalWriteError.has_value() ||
         journal.hasUncertainInFlight();
}

// May be called again for each new state of the run: it sets every text and visibility afresh, so
// nothing of the previous journal remains.
void ApplePhotoImportReportBanner::setJournal(const ApplePhotoImportJournal& journal, bool canAct) {
  tint_ = tint(journal.status);
  icon_->setSymbol(icon(journal.status), tint_);
  headline_->setText(journal.headline());
  headline_->setToolTip(journal.headline());
  const QString details = detailsLine(journal);
  details_line_->setText(details);
  details_line_->setToolTip(details);
  details_line_->setVisible(!details.isEmpty());
  flush_->setVisible(journal.hasPendingIndexSync());
  rescan_->setVisible(journal.hasUncertainInFlight());
  retry_->setVisible(journal.failedCount() >= 1);
  retry_->setText(QStringLiteral("仅重试失败项 (") + UiLocale::locale().toString(journal.failedCount()) + QLatin1Char(')'));
  details_->setVisible(offersDetails(journal));
  // canAct blocks only the buttons that start work; details and dismiss stay usable.
  for (DSPillButton* b : {flush_, rescan_, retry_}) b->setEnabled(canAct);
  // The background tint is painted by the banner itself, so changing the child widgets would not
  // be enough to redraw it.
  update();
}

QString ApplePhotoImportReportBanner::headlineText() const { return headline_->text(); }
// isHidden() tests whether the label itself was hidden. isVisible() would also be false while the
// banner is not on screen, and the text would be lost then.
QString ApplePhotoImportReportBanner::detailsText() const { return details_line_->isHidden() ? QString() : details_line_->text(); }

void ApplePhotoImportReportBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor fill = tint_.current();
  // Scales the tint's own alpha instead of replacing it: an opaque tint ends at 0.08, and the
  // initial transparent one stays invisible.
  fill.setAlphaF(fill.alphaF() * 0.08f);
  p.fillRect(rect(), fill);
  // A line one unit high along the bottom edge, drawn after the fill so that it lies on top.
  p.fillRect(QRectF(0, height() - 1, width(), 1), DS::Color::hairline.current());
}
