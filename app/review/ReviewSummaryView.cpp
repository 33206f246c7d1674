/*
 * Shows the result of a review round and lets the user confirm or drop it. The constructor builds
 * the fixed widgets once, and sync() fills in everything that depends on the store: counts, tiles,
 * texts, colours and the hand-off button. It has to run before the page is first shown and again
 * after the store or the theme changes. Nothing is deleted here: confirming cuts only emits
 * deleteRequested(), and a round without cuts is simply reset.
 */
#include "ReviewSummaryView.h"

#include "NativeReviewStore.h"
#include "ReviewBackdrop.h"
#include "ReviewCutTiles.h"
#include "ReviewPoolCoordinator.h"

#include "design/DS.h"
#include "design/ReviewPalette.h"
#include "design/SymbolRegistry.h"
#include "gallery/NextStepHandoffMenu.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {


// Gives "#AARRGGBB", the alpha-first form that Qt style sheets read, so translucent palette
// colours keep their alpha.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QPushButton* capsule(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFocusPolicy(Qt::NoFocus);
  // Tied to the 19px border radius in sync(): half of 38 makes the ends full half circles. Change
  // both together, along with the 38 passed to the hand-off button.
  button->setFixedHeight(38);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(DS::Font::system(11.5, QFont::DemiBold));
  return button;
}

}  // namespace

// Units are decimal, in steps of 1000: 1,500,000 gives "1.5 MB" and 2,340,000,000 gives "2.34 GB".
// Kilobytes are rounded to whole numbers after the unit is chosen, so 999,600 reads "1000 KB".
QString ReviewSummaryView::byteText(qint64 bytes) {
  const double b = static_cast<double>(std::max<qint64>(0, bytes));
  if (b < 1000) return QStringLiteral("%1 字节").arg(bytes);
  if (b < 1e6) return QStringLiteral("%1 KB").arg(qRound(b / 1e3));
  if (b < 1e9) return QStringLiteral("%1 MB").arg(b / 1e6, 0, 'f', 1);
  return QStringLiteral("%1 GB").arg(b / 1e9, 0, 'f', 2);
}

ReviewSummaryView::ReviewSummaryView(NativeReviewStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("review.summary"));
  // Over the canvas and under the content: the current photo's colours, a little weaker than
  // behind the deck.
  backdrop_ = new ReviewBackdrop(0.38, nullptr, &store_.pool().library(), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 26, 24, 30);
  column->setSpacing(20);
  column->addStretch(1);
  heading_ = new QLabel(QStringLiteral("回顾完毕"), this);
  heading_->setObjectName(QStringLiteral("review.summary.title"));
  heading_->setFont(DS::Font::system(28, QFont::DemiBold, DS::Font::Design::Rounded));
  heading_->setAlignment(Qt::AlignCenter);
  subheading_ = new QLabel(QStringLiteral("请确认需要删除的照片"), this);
  subheading_->setFont(DS::Font::system(11.5, QFont::Normal));
  subheading_->setAlignment(Qt::AlignCenter);
  auto* headingBlock = new QVBoxLayout();
  headingBlock->setSpacing(5);
  headingBlock->addWidget(heading_);
  headingBlock->addWidget(subheading_);
  column->addLayout(headingBlock);

  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("review.summary.card"));
  card_->setMaximumWidth(640);
  // The card is a plain QWidget, so its glass is painted from eventFilter() instead of a subclass.
  card_->installEventFilter(this);
  card_->setAttribute(Qt::WA_StyledBackground);
  auto* rows = new QVBoxLayout(card_);
  rows->setContentsMargins(18, 18, 18, 18);
  rows->setSpacing(14);
  auto* counts = new QHBoxLayout();
  counts->setSpacing(18);
  // Takes the label members by reference to pointer, so each call creates the two labels and
  // stores them in the members for sync() to fill and colour.
  const auto stat = [&](QLabel*& value, QLabel*& title, const QString& text) {
    auto* pair = new QHBoxLayout();
    pair->setSpacing(6);
    value = new QLabel(card_);
    value->setFont(DS::Font::system(20, QFont::Bold, DS::Font::Design::Rounded));
    title = new QLabel(text, card_);
    title->setFont(DS::Font::system(10, QFont::DemiBold));
    pair->addWidget(value, 0, Qt::AlignBaseline);
    pair->addWidget(title, 0, Qt::AlignBaseline);
    counts->addLayout(pair);
  };
  stat(keepValue_, keepTitle_, QStringLiteral("留下"));
  stat(cutValue_, cutTitle_, QStringLiteral("剪掉"));
  keepValue_->setObjectName(QStringLiteral("review.summary.keep"));
  cutValue_->setObjectName(QStringLiteral("review.summary.cut"));
  counts->addStretch(1);
  group_ = new QLabel(card_);
  group_->setFont(DS::Font::system(10.5, QFont::Medium));
  counts->addWidget(group_);
  rows->addLayout(counts);
  tiles_ = new ReviewCutTiles(card_);
  rows->addWidget(tiles_, 0, Qt::AlignLeft);
  allKept_ = new QWidget(card_);
  allKept_->setObjectName(QStringLiteral("review.summary.allKept"));
  auto* keptRow = new QHBoxLayout(allKept_);
  keptRow->setContentsMargins(0, 0, 0, 0);
  keptRow->setSpacing(9);
  allKeptSymbol_ = new QLabel(allKept_);
  allKeptSymbol_->setObjectName(QStringLiteral("review.summary.allKept.symbol"));
  allKeptText_ = new QLabel(QStringLiteral("本组照片已全部保留。"), allKept_);
  allKeptText_->setFont(DS::Font::system(11.5, QFont::Medium));
  keptRow->addWidget(allKeptSymbol_);
  keptRow->addWidget(allKeptText_);
  keptRow->addStretch(1);
  rows->addWidget(allKept_);
  footnote_ = new QLabel(card_);
  footnote_->setObjectName(QStringLiteral("review.summary.footnote"));
  footnote_->setFont(DS::Font::system(10.5, QFont::Normal));
  rows->addWidget(footnote_);
  column->addWidget(card_, 0, Qt::AlignHCenter);

  buttons_ = new QHBoxLayout();
  buttons_->setSpacing(12);
  // This stretch and the one at the end centre the row. sync() counts on the closing stretch being
  // the last item.
  buttons_->addStretch(1);
  back_ = capsule(QStringLiteral("放弃，再来一组"), this);
  // Has no text until sync() sets it from the number of cuts.
  confirm_ = capsule(QString(), this);
  confirm_->setObjectName(QStringLiteral("review.summary.confirm"));
  connect(back_, &QPushButton::clicked, this, [this] { store_.resetAfterSummary(); });
  connect(confirm_, &QPushButton::clicked, this, [this] {
    // The cuts are read at the moment of the click. With none, confirming does the same as the
    // back button, as there is nothing to delete.
    if (store_.deck().deleteItems().empty()) {
      store_.resetAfterSummary();
    } else {
      emit deleteRequested();
    }
  });
  buttons_->addWidget(back_);
  buttons_->addWidget(confirm_);
  buttons_->addStretch(1);
  column->addLayout(buttons_);
  column->addStretch(1);
}

// Tests the same empty list as confirmText() and the confirm button's handler, so the wording
// matches what a click will do.
QString ReviewSummaryView::footnote() const {
  if (store_.deck().deleteItems().empty()) return QStringLiteral("删除仅移入回收站，可随时恢复。");
  return QStringLiteral("预计释放 %1 · 仅移入回收站，可随时恢复。").arg(byteText(store_.freedBytes()));
}

QString ReviewSummaryView::confirmText() const {
  const size_t cut = store_.deck().deleteItems().size();
  return cut == 0 ? QStringLiteral("全部留下") : QStringLiteral("确认删除 %1 张").arg(cut);
}

void ReviewSummaryView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The backdrop is in no layout, so it is sized by hand here and kept beneath its sibling
  // widgets.
  backdrop_->setGeometry(rect());
  backdrop_->lower();
}

void ReviewSummaryView::sync() {
  const ReviewPalette palette(store_.isLightMode());
  backdrop_->setLightMode(store_.isLightMode());
  // Without a current card the backdrop is given no stack at all.
  backdrop_->setStack(store_.current() ? std::optional<GalleryStack>(*store_.current()) : std::nullopt);
  // One copy serves the count, the tiles, the visibility and the button colour, so these agree
  // within a pass.
  const std::vector<GalleryStack> cuts = store_.deck().deleteItems();
  keepValue_->setText(QString::number(store_.deck().keepCount()));
  cutValue_->setText(QString::number(cuts.size()));
  group_->setText(store_.groupTitle());
  tiles_->setCuts(cuts, store_.isLightMode());
  // Exactly one of the tiles and the "all kept" row is visible.
  tiles_->setVisible(!cuts.empty());
  allKept_->setVisible(cuts.empty());
  footnote_->setText(footnote());
  confirm_->setText(confirmText());
  // One commit at a time: the marks stay on screen until its answer.
  confirm_->setEnabled(!store_.isCommitting());

  // Replaces the label's whole style sheet, so any other rule set on these labels would be lost at
  // the next sync().
  const auto color = [](QLabel* label, const QColor& c) { label->setStyleSheet(QStringLiteral("color: %1;").arg(css(c))); };
  color(heading_, palette.text());
  color(subheading_, palette.muted());
  color(keepValue_, palette.keep());
  color(cutValue_, palette.danger());
  color(keepTitle_, palette.muted());
  color(cutTitle_, palette.muted());
  color(group_, palette.muted());
  color(allKeptText_, palette.secondaryText());
  // Rendered at the screen's pixel ratio to stay sharp on high-density displays; a pixmap does not
  // follow the theme, so it is made again on each pass.
  allKeptSymbol_->setPixmap(SymbolRegistry::pixmap(QStringLiteral("checkmark.circle.fill"), 14, palette.keep(), devicePixelRatioF()));
  color(footnote_, palette.muted());
  const QString pill = QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 19px;"
                                      " padding: 0 18px; }");
  back_->setStyleSheet(pill.arg(css(palette.secondaryText()), css(palette.pillFill()), css(palette.pillStroke())));
  // The confirm button takes the keep colour when there is nothing to delete and the danger colour
  // otherwise.
  QColor fill = cuts.empty() ? palette.keep() : palette.danger();
  fill.setAlphaF(cuts.empty() ? 0.92f : 0.94f);
  confirm_->setStyleSheet(pill.arg(QStringLiteral("white"), css(fill), css(fill)));

  // The hand-off carries the group's title, so it is made for each summary.
  delete handoff_;
  // The paths come from a callback that asks the deck when it is run, so they are not frozen at
  // the time of this pass.
  handoff_ = new NextStepHandoffMenu(HandoffSource::reviewKeptSet, store_.groupTitle(),
                                     [this] { return store_.deck().keptStackFilePaths(); }, false, this, 38);
  handoff_->setFace(DSPillButton::Face{palette.pillFill(), palette.pillStroke(), 0.7, palette.text()});
  handoff_->setMenuColors(palette.menu());
  handoff_->setLabelFont(DS::Font::system(11.5, QFont::DemiBold));
  handoff_->setHorizontalPadding(16);
  handoff_->setCount(store_.deck().keepCount());
  // Deleting the old button also removed it from the layout, so the row again holds stretch, back,
  // confirm, stretch. The count is 4, and index 3 puts the new button between confirm and the
  // closing stretch.
  buttons_->insertWidget(buttons_->count() - 1, handoff_);
  update();
}

void ReviewSummaryView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Child widgets paint after their parent, so the backdrop and the content land on top of this
  // fill.
  painter.fillRect(rect(), ReviewPalette(store_.isLightMode()).canvas());
}

bool ReviewSummaryView::eventFilter(QObject* watched, QEvent* event) {
  // Runs before the card handles its own paint event. The base filter then returns false, so the
  // event still reaches the card, and the labels and tiles are painted over the glass.
  if (watched == card_ && event->type() == QEvent::Paint) {
    // The card's glass, over the backdrop: a soft fill and a fine stroke.
    QPainter painter(card_);
    painter.setRenderHint(QPainter::Antialiasing);
    const ReviewPalette palette(store_.isLightMode());
    // The inset leaves room for the one-point stroke, half of which falls outside the path.
    const QRectF card = QRectF(card_->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 18, 18);
    painter.fillPath(shape, palette.isLight() ? QColor::fromRgbF(1, 1, 1, 0.86f) : QColor::fromRgbF(0, 0, 0, 0.46f));
    painter.setPen(QPen(palette.isLight() ? QColor::fromRgbF(0, 0, 0, 0.09f) : QColor::fromRgbF(1, 1, 1, 0.14f), 1));
    painter.drawPath(shape);
  }
  return QWidget::eventFilter(watched, event);
}
