#include "ApplePhotoFailureList.h"

#include "design/DS.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace {

constexpr int kPitch = ApplePhotoFailureList::kRowHeight + ApplePhotoFailureList::kRowSpacing;
const QString kRevealTitle = QStringLiteral("在文件管理器中显示");

}  // namespace

ApplePhotoFailureList::ApplePhotoFailureList(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("applePhotos.failureList"));
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(24);
}

void ApplePhotoFailureList::setFailures(std::vector<ApplePhotoImportFailure> failures) {
  failures_ = std::move(failures);
  verticalScrollBar()->setValue(0);
  updateRange();
  viewport()->update();
}

void ApplePhotoFailureList::updateRange() {
  const int content = static_cast<int>(failures_.size()) * kPitch - (failures_.empty() ? 0 : kRowSpacing);
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

void ApplePhotoFailureList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateRange();
}

QRect ApplePhotoFailureList::rowRect(int index) const {
  return {0, index * kPitch - verticalScrollBar()->value(), viewport()->width() - 4, kRowHeight};
}

QRect ApplePhotoFailureList::revealRect(int index) const {
  const QRect row = rowRect(index);
  const int width = static_cast<int>(QFontMetricsF(DS::Font::system(11.5)).horizontalAdvance(kRevealTitle)) + 24;
  return {row.right() - 9 - width, row.top() + 9, width, 24};
}

void ApplePhotoFailureList::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const int top = verticalScrollBar()->value();
  const int first = std::max(0, top / kPitch);
  const int last = std::min(static_cast<int>(failures_.size()), (top + viewport()->height()) / kPitch + 1);
  const QFont nameFont = DS::Font::system(11.5, QFont::DemiBold);
  const QFont badgeFont = DS::Font::system(9, QFont::DemiBold);
  const QFont messageFont = DS::Font::system(10.5);
  const QFont folderFont = DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced);
  for (int i = first; i < last; ++i) {
    ++rowsPainted_;
    const ApplePhotoImportFailure& f = failures_[static_cast<size_t>(i)];
    const QRectF row = QRectF(rowRect(i)).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(DS::Color::cardFill.current());
    p.setPen(QPen(DS::Color::hairline.current(), 0.65));
    p.drawRoundedRect(row, 9, 9);

    const QRectF pill = revealRect(i);
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::controlFill.current());
    p.drawRoundedRect(pill, 12, 12);
    p.setPen(QPen(DS::Color::hairline.current(), 0.75));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(pill, 12, 12);
    p.setFont(DS::Font::system(11.5));
    p.setPen(DS::System::label.current());
    p.drawText(pill, Qt::AlignCenter, kRevealTitle);

    const qreal left = row.left() + 9;
    const qreal right = pill.left() - 8;
    // Name, then the category badge 6 points to its right.
    const QString badge = title(f.category);
    const qreal badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(badge) + 12;
    const QFontMetricsF nameMetrics(nameFont);
    const QString name = nameMetrics.elidedText(f.fileName, Qt::ElideMiddle, std::max(20.0, right - left - badgeWidth - 6));
    p.setFont(nameFont);
    p.setPen(DS::System::label.current());
    const QRectF nameRect(left, row.top() + 8, nameMetrics.horizontalAdvance(name) + 1, 16);
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    const QRectF badgeRect(nameRect.right() + 6, nameRect.center().y() - 7.5, badgeWidth, 15);
    QColor badgeFill = DS::Color::danger.current();
    badgeFill.setAlphaF(0.11f);
    p.setPen(Qt::NoPen);
    p.setBrush(badgeFill);
    p.drawRoundedRect(badgeRect, 7.5, 7.5);
    p.setFont(badgeFont);
    p.setPen(DS::Color::danger.current());
    p.drawText(badgeRect, Qt::AlignCenter, badge);

    p.setFont(messageFont);
    p.setPen(DS::System::secondaryLabel.current());
    p.drawText(QRectF(left, nameRect.bottom() + 2, right - left, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(messageFont).elidedText(f.message, Qt::ElideRight, right - left));
    p.setFont(folderFont);
    p.setPen(DS::System::tertiaryLabel.current());
    p.drawText(QRectF(left, nameRect.bottom() + 20, right - left, 14), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(folderFont).elidedText(QFileInfo(f.filePath).path(), Qt::ElideMiddle, right - left));
  }
}

void ApplePhotoFailureList::mouseReleaseEvent(QMouseEvent* event) {
  const int index = (event->position().toPoint().y() + verticalScrollBar()->value()) / kPitch;
  if (index < 0 || index >= static_cast<int>(failures_.size())) return;
  if (revealRect(index).contains(event->position().toPoint()) && onReveal) onReveal(failures_[static_cast<size_t>(index)].filePath);
}
