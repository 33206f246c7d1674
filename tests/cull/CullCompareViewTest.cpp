#include "cull/CullCompareBar.h"
#include "cull/CullCompareView.h"
#include "cull/CullDecisionButtons.h"
#include "cull/CullStarRow.h"
#include "cull/CullShortcutSettings.h"

#include "CullViewFixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class CullCompareViewTest : public CullViewFixture {
 protected:
  CullShortcutSettings shortcuts;
};

TEST_F(CullCompareViewTest, PartnerRulesAndClicks) {
  // Group [A, B, C], best A, B marked best candidate elsewhere.
  QJsonObject b = culljson::photo("/c/B.jpg");
  b["is_best_candidate"] = false;
  QJsonObject a = culljson::photo("/c/A.jpg");
  a["is_best_candidate"] = true;
  open(culljson::session("C", QJsonArray{culljson::group("g", QJsonArray{a, b, culljson::photo("/c/C.jpg")}, "/c/A.jpg"),
                                         culljson::group("one", QJsonArray{culljson::photo("/c/D.jpg")}, "/c/D.jpg")}));
  store.setMode(CullViewMode::compare);
  CullCompareView view(store, shortcuts);
  view.resize(1200, 700);
  view.show();

  EXPECT_EQ(store.currentPhoto()->path, "/c/A.jpg");
  EXPECT_EQ(store.comparePhoto()->path, "/c/B.jpg");
  EXPECT_EQ(CullCompareView::partnerLabel(*store.comparePhoto()), "组内对比");
  // Clicking the partner makes it current; the best photo becomes its partner, as "栈顶".
  QTest::mouseClick(&view, Qt::LeftButton, {}, view.partnerPaneRect().center().toPoint());
  EXPECT_EQ(store.currentPhoto()->path, "/c/B.jpg");
  EXPECT_EQ(store.comparePhoto()->path, "/c/A.jpg");
  EXPECT_EQ(CullCompareView::partnerLabel(*store.comparePhoto()), "栈顶");
  // Clicking the current pane changes nothing.
  QTest::mouseClick(&view, Qt::LeftButton, {}, view.currentPaneRect().center().toPoint());
  EXPECT_EQ(store.currentPhoto()->path, "/c/B.jpg");

  // The bar decides the current photo and leads back to the loupe.
  fake.on("PATCH", "api/cull/session/C/decision", {200, culljson::decisionReply()});
  QApplication::processEvents();
  CullDecisionButtons* decisions = view.bar()->decisions();
  QTest::mouseClick(decisions, Qt::LeftButton, {}, decisions->buttonRect(1).center().toPoint());
  EXPECT_EQ(store.currentPhoto()->flag, "reject");
  CullStarRow* stars = view.bar()->stars();
  QTest::mouseClick(stars, Qt::LeftButton, {}, stars->starRect(2).center().toPoint());
  EXPECT_EQ(store.currentPhoto()->rating, 2);
  QTest::mouseClick(view.bar(), Qt::LeftButton, {}, view.bar()->hits().find("back")->rect.center().toPoint());
  EXPECT_EQ(store.mode(), CullViewMode::loupe);

  // A one-photo group has no partner.
  store.openGroup(store.current()->groups[1]);
  EXPECT_FALSE(store.comparePhoto());
  QTest::mouseClick(&view, Qt::LeftButton, {}, view.partnerPaneRect().center().toPoint());
  EXPECT_EQ(store.currentPhoto()->path, "/c/D.jpg");
}

}  // namespace
