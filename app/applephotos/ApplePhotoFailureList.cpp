#include "ApplePhotoFailureList.h"

#include "design/DS.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace {

const QString kRevealTitle = QStringLiteral("在文件管理器中显示");
constexpr qreal kPadding = 9;
constexpr qreal kNameHeight = 16;
constexpr qreal kMessageTop = kPadding - 1 + kNameHeight + 2;  // below the name line
constexpr qreal kFolderHeight = 14;
constexpr qreal kBottomPadding = 6;
// A row's height beyond its message: padding, name line, folder line and the gaps.
constexpr int kRowChrome = ApplePhotoFailureList::kRowHeight - 16;

QFont messageFont() { return DS::Font::system(10.5); }

QTextOption messageOption() {
  // A message wraps at word boundaries, and inside a long path or word when it must.
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return option;
}

qreal wrappedHeight(const QString& text, qreal width) {
  QTextLayout layout(text, messageFont());
  layout.setTextOption(messageOption());
  layout.beginLayout();
  qreal height = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return std::max(height, 16.0);
}

qreal revealWidth() { return QFontMetricsF(DS::Font::system(11.5)).horizontalAdvance(kRevealTitle) + 24; }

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
  measureRows();
  viewport()->update();
}

qreal ApplePhotoFailureList::textWidth() const {
  // Row width, less its padding on both sides, the pill and the 8 points before it.
  return std::max(40.0, viewport()->width() - 4 - 2 * kPadding - revealWidth() - 10);
}

void ApplePhotoFailureList::measureRows() {
  // Rows are measured, not built: failures of one kind share their message, so each distinct
  // message is laid out once per width.
  const qreal width = textWidth();
  QHash<QString, int> heights;
  tops_.assign(1, 0);
  tops_.reserve(failures_.size() + 1);
  for (const ApplePhotoImportFailure& f : failures_) {
    auto it = heights.find(f.message);
    if (it == heights.end()) it = heights.insert(f.message, kRowChrome + static_cast<int>(std::ceil(wrappedHeight(f.message, width))));
    tops_.push_back(tops_.back() + *it + kRowSpacing);
  }
  updateRange();
}

void ApplePhotoFailureList::updateRange() {
  const int content = tops_.back() - (failures_.empty() ? 0 : kRowSpacing);
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

void ApplePhotoFailureList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  measureRows();
}

int ApplePhotoFailureList::rowAt(int contentY) const {
  const auto it = std::upper_bound(tops_.begin(), tops_.end(), contentY);
  return static_cast<int>(it - tops_.begin()) - 1;
}

QRect ApplePhotoFailureList::rowRect(int index) const {
  const auto i = static_cast<size_t>(index);
  return {0, tops_[i] - verticalScrollBar()->value(), viewport()->width() - 4, tops_[i + 1] - tops_[i] - kRowSpacing};
}

QRect ApplePhotoFailureList::revealRect(int index) const {
  const QRect row = rowRect(index);
  const int width = static_cast<int>(revealWidth());
  return {row.right() - 9 - width, row.top() + 9, width, 24};
}

QRectF ApplePhotoFailureList::messageRect(int index) const {
  const QRectF row(rowRect(index));
  const qreal top = row.top() + kMessageTop;
  return {row.left() + 0.5 + kPadding, top, textWidth(), row.bottom() - kBottomPadding - kFolderHeight - 2 - top};
}

void ApplePhotoFailureList::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const int top = verticalScrollBar()->value();
  const int first = std::max(0, rowAt(top));
  const int last = std::min(static_cast<int>(failures_.size()), rowAt(top + viewport()->height()) + 1);
  const QFont nameFont = DS::Font::system(11.5, QFont::DemiBold);
  const QFont badgeFont = DS::Font::system(9, QFont::DemiBold);
  const QFont message = messageFont();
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

    p.setFont(message);
    p.setPen(DS::System::secondaryLabel.current());
    const QRectF messageBox = messageRect(i);
    p.drawText(messageBox, f.message, messageOption());
    p.setFont(folderFont);
    p.setPen(DS::System::tertiaryLabel.current());
    p.drawText(QRectF(left, messageBox.bottom() + 2, right - left, kFolderHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(folderFont).elidedText(QFileInfo(f.filePath).path(), Qt::ElideMiddle, right - left));
  }
}

void ApplePhotoFailureList::mouseReleaseEvent(QMouseEvent* event) {
  const int index = rowAt(event->position().toPoint().y() + verticalScrollBar()->value());
  if (index < 0 || index >= static_cast<int>(failures_.size())) return;
  if (revealRect(index).contains(event->position().toPoint()) && onReveal) onReveal(failures_[static_cast<size_t>(index)].filePath);
}
