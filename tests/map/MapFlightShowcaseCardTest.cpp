/*
 * Checks the texts and button states that a card derives from one set of inputs, and the geometry
 * of the layout for the playback controls. The card test feeds a single card through successive
 * setInputs calls, so each call must replace what the former one left. The layout test uses
 * widgets of fixed size, so the expected rectangles follow by arithmetic alone.
 */
#include "map/MapFlightShowcaseCard.h"
#include "map/MapPlaybackControlsLayout.h"

#include "MapTestPoints.h"

#include <QApplication>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

MapFlightShowcaseCard::Inputs inputs(int step, int total, QString place = {}, std::optional<QString> hint = {}) {
  MapFlightShowcaseCard::Inputs in;
  in.photo = maptest::point({"IMG_1.jpg", 0, 3600, QString("城市夜景")});
  in.photo.cameraModel = "X100V";
  in.placeTitle = std::move(place);
  in.stepIndex = step;
  in.totalSteps = total;
  in.isPlaying = true;
  in.statusHint = std::move(hint);
  return in;
}

TEST(MapFlightShowcaseCard, StepTextsButtonsAndFallbacks) {
  MapFlightShowcaseCard card;
  struct Case {
    int step, total;
    QString header;
    bool prev, next;
  } cases[] = {
      {0, 5, "徒步回放 · 第 1/5 站", false, true},
      {4, 5, "徒步回放 · 第 5/5 站", true, false},
      {0, 0, "徒步回放 · 第 1/1 站", false, false},
  };
  // The step counts from zero and the header from one: step 4 of 5 reads 5/5 and has no next. A
  // total of 0 still reads 1/1, with both buttons off.
  for (const Case& c : cases) {
    card.setInputs(inputs(c.step, c.total, "外滩"));
    EXPECT_EQ(card.headerText(), c.header);
    EXPECT_EQ(card.prevButton()->isEnabled(), c.prev);
    EXPECT_EQ(card.nextButton()->isEnabled(), c.next);
  }
  EXPECT_EQ(card.playButton()->toolTip(), "停止回放");
  EXPECT_EQ(card.titleText(), "外滩");
  EXPECT_TRUE(card.chipVisible());
  EXPECT_EQ(card.detailText(), "09:00 · X100V");  // the time and the camera, not the date
  EXPECT_EQ(card.shownDetail(), card.detailText());
  card.setInputs(inputs(0, 3, "", QString("正在等待目标区域地图渲染…")));
  EXPECT_EQ(card.titleText(), "IMG_1.jpg");
  EXPECT_EQ(card.detailText(), "正在等待目标区域地图渲染…");
  EXPECT_TRUE(card.detailIsHint());
  // A hint that is present but empty counts as no hint.
  card.setInputs(inputs(0, 3, "", QString("")));
  EXPECT_FALSE(card.detailIsHint());

  // A long place or file name is one line ending in "…" inside the text column, whole in its tooltip.
  const QString longPlace = QString("新疆维吾尔自治区伊犁哈萨克自治州特克斯县喀拉峻国际生态旅游区东喀拉峻草原观景台");
  card.setInputs(inputs(0, 3, longPlace));
  EXPECT_EQ(card.titleText(), longPlace);
  EXPECT_TRUE(card.shownTitle().endsWith(QChar(0x2026)));
  EXPECT_LT(card.shownTitle().size(), longPlace.size());

  MapPhotoPoint bare;
  bare.fileName = "x.jpg";
  EXPECT_EQ(MapFlightShowcaseCard::detailLine(bare), "");
  // A category of blanks only, or the one meaning uncategorised, gives no chip text.
  for (const char* category : {"   ", "未分类"}) {
    bare.semanticCategory = QString(category);
    EXPECT_FALSE(MapFlightShowcaseCard::chipText(bare));
  }
}

TEST(MapPlaybackControlsLayout, CardMovesOntoItsOwnRowWhenNarrow) {
  QWidget host;
  auto* layout = new MapPlaybackControlsLayout(&host);
  layout->setSpacing(10);
  auto* left = new QWidget;
  auto* centre = new QWidget;
  auto* right = new QWidget;
  left->setFixedSize(46, 46);
  centre->setFixedSize(400, 76);
  right->setFixedSize(60, 46);
  layout->setControls(left, centre, right);
  EXPECT_EQ(layout->sizeHint(), QSize(46 + 400 + 60 + 20, 76));  // no width: the sum and two spacings
  // One row needs 400 ≤ width − 2·(60 + 10).
  EXPECT_TRUE(layout->fitsOneRow(540));
  // The wider side is reserved on both sides to keep the card centred: 539 − 140 leaves 399, one
  // short of the card.
  EXPECT_FALSE(layout->fitsOneRow(539));
  EXPECT_EQ(layout->heightForWidth(540), 76);
  EXPECT_EQ(layout->heightForWidth(500), 46 + 10 + 76);
  host.resize(500, layout->heightForWidth(500));
  layout->setGeometry(QRect(0, 0, 500, 132));
  // On two rows the side controls sit at the bottom and the card ends one spacing above them, at
  // 76.
  EXPECT_EQ(left->geometry(), QRect(0, 132 - 46, 46, 46));
  EXPECT_EQ(right->geometry(), QRect(500 - 60, 132 - 46, 60, 46));
  EXPECT_EQ(centre->geometry().bottom() + 1, 132 - 46 - 10);
  layout->setGeometry(QRect(0, 0, 700, 76));
  // Centred on the whole width, (700 − 400) / 2 = 150, not on the gap between the unequal sides,
  // which would give 143.
  EXPECT_EQ(centre->geometry(), QRect(150, 0, 400, 76));
}

}  // namespace
