/*
 * Lays out and paints one rounded strip: a symbol, a headline with a spinner or an accepted count
 * beside it, a summary beneath when there is one, and an exit button. The constructor builds the
 * children and then runs setToken and setResolved, so a new banner starts out loading. Later calls
 * to those two change only texts and visibility. The banner sends no request and clears nothing
 * itself; a click on the exit button goes out as exitRequested for the owner to act on.
 */
#include "HandoffScopeBanner.h"

#include "GallerySymbolView.h"
#include "GalleryWidgetStyle.h"

#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSElidedLabel.h"
#include "design/DSPillButton.h"
#include "design/DSSurface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

QString HandoffScopeBanner::headline(const HandoffToken& token) {
  // The source's title, never the sender's own label.
  return QStringLiteral("来自") + HandoffSources::title(token.source) + QStringLiteral(" · ") +
         QString::number(token.inputCount) + QStringLiteral("张");
}

QString HandoffScopeBanner::acceptedText(qint64 acceptedCount) { return QStringLiteral("（适用 %1 项）").arg(acceptedCount); }

HandoffScopeBanner::HandoffScopeBanner(const HandoffToken& token, const QString& exitTitle, QWidget* parent)
    : QWidget(parent), token_(token) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 8, 14, 8);
  row->setSpacing(10);
  row->addWidget(new GallerySymbolView(QStringLiteral("arrow.triangle.branch"), 14, DS::Color::accent, QSize(16, 16)));
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  auto* line = new QHBoxLayout;
  line->setSpacing(6);
  headline_ = new QLabel;
  headline_->setFont(DS::Font::system(12, QFont::DemiBold));
  accepted_ = new QLabel;
  accepted_->setFont(DS::Font::system(11.5));
  spinner_ = new DSActivitySpinner(11, DS::System::secondaryLabel);
  line->addWidget(headline_);
  line->addWidget(spinner_);
  line->addWidget(accepted_);
  line->addStretch(1);
  column->addLayout(line);
  // What was left out, on two lines at most, however long the service's text.
  summary_ = new DSElidedLabel(Qt::ElideRight);
  summary_->setFont(DS::Font::system(11));
  summary_->setMaximumLines(2);
  // The ignored horizontal policy keeps a long summary from widening the strip; the label takes
  // the width the column gives it.
  summary_->setSizePolicy(QSizePolicy::Ignored, summary_->sizePolicy().verticalPolicy());
  // The two-argument call above builds a fresh policy without the height-for-width flag, so the
  // flag has to be added afterwards. With it the layout can ask how tall the text is at a given
  // width.
  QSizePolicy summaryPolicy = summary_->sizePolicy();
  summaryPolicy.setHeightForWidth(true);
  summary_->setSizePolicy(summaryPolicy);
  column->addWidget(summary_);
  row->addLayout(column, 1);
  exit_ = DSPillButton::secondary(exitTitle, nullptr, 25);
  row->addWidget(exit_);
  // The list needs one element type, so the elided label is cast to its QLabel base.
  for (QLabel* l : {accepted_, static_cast<QLabel*>(summary_)}) GalleryWidgetStyle::setTextColor(l, DS::System::secondaryLabel);
  connect(exit_, &QPushButton::clicked, this, &HandoffScopeBanner::exitRequested);
  setToken(token);
  setResolved(true, 0, QString());
}

void HandoffScopeBanner::setToken(const HandoffToken& token) {
  token_ = token;
  headline_->setText(headline(token));
}

// The count is written even while loading, but its label is hidden then. A call with false, 8 and
// an empty summary hides the spinner, shows "（适用 8 项）" and hides the summary line.
// HandoffReceiverStrip also sends its failure texts through excludedSummary, with a count of 0.
void HandoffScopeBanner::setResolved(bool isLoading, qint64 acceptedCount, const QString& excludedSummary) {
  loading_ = isLoading;
  accepted_->setText(acceptedText(acceptedCount));
  accepted_->setVisible(!isLoading);
  spinner_->setVisible(isLoading);
  summary_->setFullText(excludedSummary);
  summary_->setVisible(!excludedSummary.isEmpty());
}

QString HandoffScopeBanner::headline() const { return headline_->text(); }
// Empty while loading, because the label then holds a count that is not on show.
QString HandoffScopeBanner::acceptedText() const { return loading_ ? QString() : accepted_->text(); }
QString HandoffScopeBanner::summaryText() const { return summary_->fullText(); }
// isHidden reads the label's own flag, so the answer holds even when the banner's window is not
// shown; isVisible would be false then.
bool HandoffScopeBanner::isSummaryShown() const { return !summary_->isHidden(); }
bool HandoffScopeBanner::isSpinnerShown() const { return !spinner_->isHidden(); }

void HandoffScopeBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  p.setPen(Qt::NoPen);
  p.setBrush(DS::Color::accentAmbient.current());
  // Filled without a pen, so the border comes from strokeInside alone, along the same corners of
  // radius 10.
  p.drawRoundedRect(r, 10, 10);
  DSSurface::strokeInside(p, r, 10, DS::Color::accentBorder.current(), 1);
}
