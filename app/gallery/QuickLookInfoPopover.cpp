/*
 * Turns a stack into label and value pairs and shows them in a two-column grid on a painted card.
 * setStack rebuilds the grid from rows on each call and keeps the pairs in rows_, in full, while
 * the labels hold elided text with the whole value as tooltip. The window is translucent and
 * larger than the card, which paintEvent draws inset by 8.
 */
#include "QuickLookInfoPopover.h"

#include "GalleryWidgetStyle.h"

#include "design/DS.h"
#include "design/DSSurface.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

std::vector<std::pair<QString, QString>> QuickLookInfoPopover::rows(const GalleryStack& stack) {
  const GalleryPhoto& photo = stack.displayPhoto;
  std::vector<std::pair<QString, QString>> out;
  out.emplace_back(QStringLiteral("尺寸"), photo.pixelText());
  out.emplace_back(QStringLiteral("大小"), photo.fileSizeText());
  const bool video = photo.isVideo();
  if (video) {
    out.emplace_back(QStringLiteral("类型"), QStringLiteral("视频"));
    // A video whose length is unknown gets no length row, rather than a placeholder.
    if (const auto duration = photo.durationText()) out.emplace_back(QStringLiteral("时长"), *duration);
  } else if (stack.hasLivePhoto() && stack.livePhotoVideoPath) {
    const QFileInfo pair(*stack.livePhotoVideoPath);
    // Looked up on disk at each call, so the text follows a drive that comes or goes between
    // calls.
    out.emplace_back(QStringLiteral("实况"), pair.isFile() && pair.isReadable()
                                                 ? QStringLiteral("已配对 (") + pair.fileName() + QStringLiteral(")")
                                                 : QStringLiteral("配对视频当前离线"));
  }
  out.emplace_back(QStringLiteral("拍摄时间"), photo.captureText());
  // The displayed photo's own camera wins, then the stack's, then a fixed text for an unknown
  // device.
  out.emplace_back(QStringLiteral("设备"), photo.cameraModel.value_or(stack.camera.value_or(QStringLiteral("未知设备"))));
  out.emplace_back(QStringLiteral("来源"), stack.source.value_or(QStringLiteral("—")));
  out.emplace_back(QStringLiteral("场景"), stack.category.value_or(QStringLiteral("—")));
  return out;
}

QuickLookInfoPopover::QuickLookInfoPopover(QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      title_(new QLabel),
      grid_(new QGridLayout) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The card is 260 wide plus 8 on each side; with 14 of padding inside it, 260 - 28 = 232 is left
  // for content. The elide widths in setStack depend on these numbers.
  setFixedWidth(260 + 16);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8 + 14, 8 + 14, 8 + 14, 8 + 14);
  column->setSpacing(9);
  title_->setFont(DS::Font::system(12, QFont::DemiBold));
  column->addWidget(title_);
  auto* divider = new QFrame;
  divider->setFixedHeight(1);
  divider->setObjectName(QStringLiteral("divider"));
  column->addWidget(divider);
  grid_->setHorizontalSpacing(12);
  grid_->setVerticalSpacing(9);
  grid_->setColumnMinimumWidth(0, 52);
  grid_->setColumnStretch(1, 1);
  column->addLayout(grid_);
}

void QuickLookInfoPopover::setStack(const GalleryStack& stack) {
  const QString name = stack.fileName();
  title_->setText(QFontMetrics(title_->font()).elidedText(name, Qt::ElideMiddle, 260 - 28));
  title_->setToolTip(name);
  GalleryWidgetStyle::setTextColor(title_, DS::System::label);
  // Taking an item out of the layout leaves its label alive as a child of the popover, so the
  // widget and the item are deleted separately.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  rows_ = rows(stack);
  int line = 0;
  for (const auto& [label, value] : rows_) {
    auto* l = new QLabel(label);
    l->setFont(DS::Font::system(9.5, QFont::Medium));
    GalleryWidgetStyle::setTextColor(l, DS::System::secondaryLabel);
    // The 64 is the label column's minimum of 52 plus the spacing of 12, leaving 168 for the
    // value.
    auto* v = new QLabel(QFontMetrics(DS::Font::system(10.5)).elidedText(value, Qt::ElideMiddle, 260 - 28 - 64));
    v->setFont(DS::Font::system(10.5));
    v->setToolTip(value);
    GalleryWidgetStyle::setTextColor(v, DS::System::label);
    grid_->addWidget(l, line, 0, Qt::AlignLeft | Qt::AlignBaseline);
    grid_->addWidget(v, line, 1, Qt::AlignLeft | Qt::AlignBaseline);
    ++line;
  }
  // The height follows the row count: six for a plain photo, seven with a live pair, eight for a
  // video of known length.
  adjustSize();
}

void QuickLookInfoPopover::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const DSSurface card = DSSurface::card(12, true);
  card.paint(p, QRectF(rect()).marginsRemoved(QMarginsF(8, 8, 8, 8)));
  // The divider frame only reserves a place in the layout; the line is painted here, found by its
  // object name.
  if (const QWidget* divider = findChild<QWidget*>(QStringLiteral("divider")))
    p.fillRect(QRectF(divider->geometry()), DS::Color::hairline.current());
}
