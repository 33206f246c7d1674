/*
 * Draws and runs a pill-shaped strip of controls for the store's current photo, painted by hand in
 * one widget instead of built from child buttons. layout() turns the photo's date texts into
 * rectangles, and the size hint, painting, tooltips, clicks and the placement of the information
 * panel all read them, so what is seen and what is hit agree. Presses are passed to the store,
 * whose signals bring the strip back for a new measure and repaint. The information panel is a
 * separate popup that this widget owns and builds afresh at each opening.
 */
#include "ReviewActionDock.h"

#include "gallery/GalleryFeedbackBanner.h"

#include "NativeReviewStore.h"
#include "ReviewDate.h"
#include "ReviewStackPaths.h"

#include "design/DS.h"
#include "design/DSElidedLabel.h"
#include "design/ReviewPalette.h"
#include "design/SymbolRegistry.h"
#include "gallery/NativeGalleryStore.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr qreal kHeight = 54;
constexpr qreal kPadding = 10;
constexpr qreal kSpacing = 9;
constexpr qreal kButton = 36;
constexpr qreal kInfoWidth = 30;

// The lower date line: the day's title where ReviewDate has one, else the plain date.
QString dayLine(const GalleryStack& stack) { return ReviewDate::dayTitle(stack).value_or(ReviewDate::dateText(stack)); }

}  // namespace

ReviewActionDock::ReviewActionDock(NativeReviewStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("review.start"));
  // Without tracking, move events arrive only while a button is held, and hovering would never set
  // a tooltip.
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(static_cast<int>(kHeight));
  // The date and the actions stay readable under the library's passing messages.
  GalleryFeedbackBanner::keepClear(*this);
  const auto refresh = [this] {
    // The width depends on the date texts, so a repaint alone would leave the dock at the width of
    // the photo before.
    updateGeometry();
    update();
  };
  connect(&store_, &NativeReviewStore::deckChanged, this, refresh);
  connect(&store_, &NativeReviewStore::starsChanged, this, refresh);
  connect(&store_, &NativeReviewStore::lightModeChanged, this, refresh);
}

// Places the parts from left to right. With a date 100 wide, the star spans 10 to 46, the date 55
// to 155, the info part 156 to 186 and undo 195 to 231, and the capsule ends at 241. Without a
// photo both texts are empty and the date shrinks to its 24 pixels of padding, so the rectangles
// stay valid.
ReviewActionDock::Layout ReviewActionDock::layout() const {
  const GalleryStack* front = store_.current();
  const QString top = front ? ReviewDate::relativeText(*front) : QString();
  const QString bottom = front ? dayLine(*front) : QString();
  const qreal dateWidth = 24 + std::max(QFontMetricsF(DS::Font::system(13, QFont::DemiBold)).horizontalAdvance(top),
                                        QFontMetricsF(DS::Font::system(11, QFont::Medium, DS::Font::Design::Monospaced)).horizontalAdvance(bottom));
  Layout l;
  const qreal y = (kHeight - kButton) / 2;
  qreal x = kPadding;
  l.star = QRectF(x, y, kButton, kButton);
  x += kButton + kSpacing;
  l.date = QRectF(x, 7, dateWidth, 40);
  // The pixel left free between the date and this part is where paintEvent draws the divider.
  l.info = QRectF(l.date.right() + 1, 7, kInfoWidth, 40);
  x = l.info.right() + kSpacing;
  l.undo = QRectF(x, y, kButton, kButton);
  l.capsule = QRectF(0, 0, l.undo.right() + kPadding, kHeight);
  return l;
}

// toSize() rounds to the nearest pixel and may cut off up to half of one; the extra pixel of width
// makes up for it. A capsule 241.4 wide becomes 241, then 242.
QSize ReviewActionDock::sizeHint() const { return layout().capsule.size().toSize() + QSize(1, 0); }

// A system-library photo speaks of the library's favourite, any other of the local star. With no
// photo it falls through to the text for an unstarred local one.
QString ReviewActionDock::starHelp() const {
  const GalleryStack* front = store_.current();
  if (front && ReviewStackPaths::isApplePhotoAsset(*front)) {
    return store_.isAppleFavorite(*front) ? QStringLiteral("取消系统相册个人收藏")
                                             : QStringLiteral("加入系统相册个人收藏（同步系统相册红心）");
  }
  return front && store_.isStarred(*front) ? QStringLiteral("取消精选星标（右键可在文件管理器中定位原片）")
                                           : QStringLiteral("标记为本地精选星标（右键可在文件管理器中定位原片）");
}

void ReviewActionDock::paintEvent(QPaintEvent*) {
  const GalleryStack* front = store_.current();
  // Without a photo nothing is drawn, and mousePressEvent ignores clicks in the same case.
  if (!front) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ReviewPalette palette(store_.isLightMode());
  const Layout l = layout();
  // Fills the whole pill, then strokes a copy drawn in by half the line width. A pen straddles its
  // path, so this keeps the outline inside the given rectangle.
  const auto capsule = [&](const QRectF& r, const QColor& fill, const QColor& stroke, qreal line) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    painter.setPen(QPen(stroke, line));
    painter.setBrush(Qt::NoBrush);
    const QRectF inner = r.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
  };
  capsule(l.capsule.adjusted(0.5, 0.5, -0.5, -0.5),
          palette.isLight() ? QColor::fromRgbF(1, 1, 1, 0.88f) : QColor::fromRgbF(0, 0, 0, 0.42f),
          palette.isLight() ? QColor::fromRgbF(0, 0, 0, 0.09f) : QColor::fromRgbF(1, 1, 1, 0.14f), 1);
  const auto action = [&](const QRectF& r, const QString& symbol, const QColor& tint) {
    capsule(r, palette.dockActionFill(), palette.pillStroke(), 0.6);
    SymbolRegistry::paint(painter, r.adjusted(10, 10, -10, -10), symbol, tint);
  };
  // starHelp and mousePressEvent branch on the same test; the symbol, its tooltip and its click
  // must change together.
  if (ReviewStackPaths::isApplePhotoAsset(*front)) {
    // A system-library photo carries the library's own favourite mark.
    const bool favorite = store_.isAppleFavorite(*front);
    action(l.star, favorite ? QStringLiteral("heart.fill") : QStringLiteral("heart"),
           favorite ? NativeReviewStore::favoritePink() : palette.secondaryText());
  } else {
    const bool starred = store_.isStarred(*front);
    action(l.star, starred ? QStringLiteral("star.fill") : QStringLiteral("star"),
           starred ? NativeReviewStore::starGold() : palette.secondaryText());
  }

  // One pill spans both the date and the info part; they differ only in what a click does.
  capsule(QRectF(l.date.topLeft(), l.info.bottomRight()), palette.dockInnerFill(), palette.pillStroke(), 0.7);
  painter.setPen(palette.text());
  painter.setFont(DS::Font::system(13, QFont::DemiBold));
  // The date box runs from y 7 to 47. This line sits at the bottom of 10 to 27 and the next at the
  // top of 28 to 44, so the two meet at the middle whatever their font heights.
  painter.drawText(l.date.adjusted(0, 3, 0, -l.date.height() / 2), Qt::AlignHCenter | Qt::AlignBottom,
                   ReviewDate::relativeText(*front));
  painter.setPen(palette.muted());
  painter.setFont(DS::Font::system(11, QFont::Medium, DS::Font::Design::Monospaced));
  painter.drawText(l.date.adjusted(0, l.date.height() / 2 + 1, 0, -3), Qt::AlignHCenter | Qt::AlignTop, dayLine(*front));
  painter.fillRect(QRectF(l.date.right(), l.date.center().y() - 11, 1, 22), palette.divider());
  SymbolRegistry::paint(painter, QRectF(l.info.center() - QPointF(7, 7), QSizeF(14, 14)), QStringLiteral("info.circle"),
                        palette.secondaryText());

  // The tint is the only sign of an empty undo stack: half the subtle colour's opacity.
  // mousePressEvent does not look at the stack and leaves that case to the store.
  QColor undoTint = palette.subtleText();
  if (store_.deck().undoStack().empty()) {
    undoTint.setAlphaF(undoTint.alphaF() * 0.5f);
  } else {
    undoTint = palette.secondaryText();
  }
  action(l.undo, QStringLiteral("arrow.uturn.backward"), undoTint);
}

// The rectangles do not overlap, so at most one test matches. Off them all, the empty string
// clears the tooltip left by the last part.
void ReviewActionDock::mouseMoveEvent(QMouseEvent* event) {
  const Layout l = layout();
  const QPointF p = event->position();
  QString help;
  if (l.star.contains(p)) help = starHelp();
  if (l.date.contains(p)) help = QStringLiteral("回到当天");
  if (l.info.contains(p)) help = QStringLiteral("拍摄信息");
  if (l.undo.contains(p)) help = QStringLiteral("撤回上一步");
  setToolTip(help);
}

// Acts on press, not on release. On a local photo's star the right button opens the menu and any
// other button flips the star; everywhere else only the left button counts.
void ReviewActionDock::mousePressEvent(QMouseEvent* event) {
  const GalleryStack* front = store_.current();
  if (!front) return;
  const Layout l = layout();
  const QPointF p = event->position();
  if (l.star.contains(p) && ReviewStackPaths::isApplePhotoAsset(*front)) {
    // The store gets a copy, because front points at its current photo and the call may change
    // what that is.
    if (event->button() == Qt::LeftButton) store_.toggleAppleFavorite(GalleryStack(*front));
  } else if (l.star.contains(p)) {
    if (event->button() == Qt::RightButton) {
      starMenu(event->globalPosition().toPoint());
    } else {
      store_.toggleLocalStar(GalleryStack(*front));
    }
  } else if (l.date.contains(p) && event->button() == Qt::LeftButton) {
    store_.openDayGrid(GalleryStack(*front));
  } else if (l.info.contains(p) && event->button() == Qt::LeftButton) {
    toggleInfo();
  } else if (l.undo.contains(p) && event->button() == Qt::LeftButton) {
    store_.undoLastAction();
  }
}

// Needs a current photo, since the pointer is dereferenced unchecked; mousePressEvent calls this
// only after testing for one.
void ReviewActionDock::starMenu(QPoint global) {
  // exec() below runs its own event loop, in which the deck may move on. The copy ties both
  // actions to the photo that was clicked.
  const GalleryStack stack = *store_.current();
  QMenu menu(this);
  connect(menu.addAction(QStringLiteral("在文件管理器中定位原片")), &QAction::triggered, this,
          [this, stack] { store_.gallery().reveal({stack}); });
  connect(menu.addAction(store_.isStarred(stack) ? QStringLiteral("取消精选星标") : QStringLiteral("标记为精选星标")),
          &QAction::triggered, this, [this, stack] { store_.toggleLocalStar(stack); });
  menu.exec(global);
}

// Opens the panel for the front photo, or closes the one that is open. The panel keeps the photo
// it was opened with and does not follow the deck.
void ReviewActionDock::toggleInfo() {
  if (info_) {
    info_->close();
    return;
  }
  const GalleryStack* front = store_.current();
  if (!front) return;
  const GalleryStack stack = *front;
  info_ = new QFrame(this, Qt::Popup);
  info_->setObjectName(QStringLiteral("review.info"));
  // Closing by any route, a click outside the popup included, deletes the frame, and the QPointer
  // info_ then turns null by itself. That null is what lets the next call build a new panel.
  info_->setAttribute(Qt::WA_DeleteOnClose);
  info_->setFixedWidth(300);
  auto* column = new QVBoxLayout(info_);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);
  // The file name on one line; each value on at most two.
  auto* name = new QLabel(info_);
  name->setFont(DS::Font::system(12, QFont::DemiBold));
  // 300 is the panel's fixed width and 28 its two side margins of 14, which leaves 272 for the
  // name. The middle is cut so that the extension stays readable.
  name->setText(QFontMetrics(name->font()).elidedText(stack.fileName(), Qt::ElideMiddle, 300 - 28));
  name->setToolTip(stack.fileName());
  column->addWidget(name);
  // The displayed photo's own camera model comes first, then the stack's camera, then the text for
  // an unknown device.
  const QString device = stack.displayPhoto.cameraModel.value_or(stack.camera.value_or(QStringLiteral("未知设备")));
  const std::pair<QString, QString> rows[] = {
      {QStringLiteral("拍摄"), ReviewDate::dateText(stack)},
      {QStringLiteral("设备"), device},
      {QStringLiteral("像素"), stack.displayPhoto.pixelText()},
      {QStringLiteral("大小"), stack.displayPhoto.fileSizeText()},
      {QStringLiteral("来源"), stack.source.value_or(QStringLiteral("—"))},
      {QStringLiteral("场景"), stack.category.value_or(QStringLiteral("—"))},
  };
  constexpr int kLabelWidth = 34;
  constexpr int kRowSpacing = 8;
  // Of the 272 pixels inside the margins the label takes 34 and the gap 8, so a value wraps at
  // 230.
  for (const auto& [label, value] : rows) {
    auto* row = new QHBoxLayout;
    row->setSpacing(kRowSpacing);
    auto* key = new QLabel(label, info_);
    key->setFont(DS::Font::system(10, QFont::Medium));
    key->setFixedWidth(kLabelWidth);
    key->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    key->setStyleSheet(QStringLiteral("color: gray;"));
    auto* text = new DSElidedLabel(Qt::ElideRight, info_);
    text->setFont(DS::Font::system(10.5, QFont::Normal));
    text->setMaximumLines(2);
    text->setFullText(value);
    row->addWidget(key, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    column->addLayout(row);
  }
  auto* divider = new QFrame(info_);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  column->addWidget(divider);
  if (ReviewStackPaths::isApplePhotoAsset(stack)) {
    // A library photo has no file of its own to show or reveal.
    auto* note = new QLabel(kLibraryNote, info_);
    note->setObjectName(QStringLiteral("review.info.note"));
    note->setFont(DS::Font::system(10, QFont::Normal));
    note->setStyleSheet(QStringLiteral("color: gray;"));
    column->addWidget(note);
  } else {
    auto* path = new DSElidedLabel(Qt::ElideRight, info_);
    path->setObjectName(QStringLiteral("review.info.path"));
    path->setFont(DS::Font::system(9, QFont::Normal, DS::Font::Design::Monospaced));
    path->setStyleSheet(QStringLiteral("color: gray;"));
    // A long path on at most three lines; the whole one is its tooltip.
    path->setMaximumLines(3);
    path->setFullText(stack.displayPhoto.filePath);
    path->setToolTip(stack.displayPhoto.filePath);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(path);
    auto* reveal = new QPushButton(QStringLiteral("在文件管理器中定位原片"), info_);
    reveal->setObjectName(QStringLiteral("review.info.reveal"));
    reveal->setFont(DS::Font::system(11, QFont::Medium));
    reveal->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("folder"), 12, palette().color(QPalette::ButtonText),
                                                 devicePixelRatioF())));
    reveal->setFocusPolicy(Qt::NoFocus);
    // The panel is closed before the file manager is asked to come up. Its deletion is deferred to
    // the event loop, so the button whose click is being handled outlives this call.
    connect(reveal, &QPushButton::clicked, this, [this, stack] {
      if (info_) info_->close();
      store_.gallery().reveal({stack});
    });
    column->addWidget(reveal, 0, Qt::AlignLeft);
  }
  // The panel is placed before it is shown, so its final size must be worked out here for the
  // centring below.
  info_->adjustSize();
  const QPoint anchor = mapToGlobal(QPoint(static_cast<int>(layout().info.center().x()), 0));
  // Centred over the info part with its bottom 8 pixels above the dock: with the dock's top at 800
  // and a panel 220 high, it starts at 572.
  info_->move(anchor.x() - info_->width() / 2, anchor.y() - info_->height() - 8);
  info_->show();
}
