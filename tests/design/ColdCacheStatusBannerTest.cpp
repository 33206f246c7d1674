/*
 * Checks how a banner about a cached result turns its inputs into a state and a sentence, and how
 * the widget shows them. The first test calls the static stateFor and message directly, without a
 * widget. The other two pass inputs through setInputs and read the result back from the banner's
 * visibility, button, label and height, so they cover the wiring as well as the mapping.
 */
#include "design/ColdCacheStatusBanner.h"
#include "design/DSPillButton.h"
#include "design/ToneLabel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using Banner = ColdCacheStatusBanner;

TEST(ColdCacheStatusBanner, StatesAndTexts) {
  struct Case {
    Banner::Inputs in;
    Banner::State state;
    const char* text;
  };
  // The first two inputs are the cached and the live revision; then come a running check and a
  // hold on deleting, as the expected texts show. A positive live revision that differs from the
  // cached one is stale, so 130 against 125 counts too, and stale wins over a running check. A
  // live revision of 0 or -1 is not compared.
  const Case cases[] = {
      {{std::nullopt, 125, true, true}, Banner::State::Hidden, ""},
      {{120, 120, false, false}, Banner::State::Hidden, ""},
      {{120, 0, true, false}, Banner::State::Validating, "正在后台校验修订 #120 缓存有效性…"},
      {{120, 120, true, true}, Banner::State::Validating, "正在后台校验修订 #120 缓存有效性…"},
      {{120, 125, false, true}, Banner::State::Stale, "当前展示修订 #120 缓存（图库已更新至 #125），请先刷新核对；已暂禁基于旧结果删除，防误删"},
      {{120, 125, true, false}, Banner::State::Stale, "当前展示修订 #120 缓存（图库已更新至 #125），正在后台核对…"},
      {{1234567, 1234568, false, false}, Banner::State::Stale, "当前展示修订 #1234567 缓存（图库已更新至 #1234568），请先刷新核对"},
      {{130, 125, false, false}, Banner::State::Stale, "当前展示修订 #130 缓存（图库已更新至 #125），请先刷新核对"},
      {{120, -1, false, false}, Banner::State::Hidden, ""},
      // The live check could not be made: the copy says it is unchecked; a stale one stays stale.
      {{120, 0, false, true, true}, Banner::State::Unchecked, "当前展示修订 #120 离线缓存，暂时无法与图库实时核对；已暂禁基于缓存删除，防误删"},
      {{120, 0, true, false, true}, Banner::State::Validating, "正在后台校验修订 #120 缓存有效性…"},
      {{120, 125, false, false, true}, Banner::State::Stale, "当前展示修订 #120 缓存（图库已更新至 #125），请先刷新核对"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Banner::stateFor(c.in), c.state) << c.text;
    EXPECT_EQ(Banner::message(c.in), QString::fromUtf8(c.text));
  }
}

TEST(ColdCacheStatusBanner, ShowsOnlyWhenNeededAndTheButtonWaitsForValidation) {
  QWidget page;
  auto* banner = new Banner(&page);
  // Showing the page also shows children that were not hidden explicitly, so the banner must have
  // hidden itself for the next check to hold.
  page.show();
  EXPECT_FALSE(banner->isVisible());  // nothing cached: takes no space

  banner->setInputs({120, 0, true, false});
  EXPECT_TRUE(banner->isVisible());
  EXPECT_FALSE(banner->refreshButton()->isEnabled());
  EXPECT_EQ(banner->refreshButton()->pillHeight(), 24);
  EXPECT_EQ(banner->refreshButton()->kind(), DSPillButton::Kind::Secondary);
  EXPECT_FALSE(banner->refreshButton()->isActive());

  banner->setInputs({120, 125, false, true});
  EXPECT_TRUE(banner->refreshButton()->isEnabled());
  QSignalSpy refresh(banner, &Banner::refreshRequested);
  banner->refreshButton()->click();
  EXPECT_EQ(refresh.size(), 1);

  // The revisions now match, which hides the banner although the hold on deleting is still set.
  banner->setInputs({125, 125, false, true});
  EXPECT_FALSE(banner->isVisible());
}

// The GPS panel gives the banner 372 points: the message keeps its instruction and its
// warning, on further lines, and screen readers get it too.
TEST(ColdCacheStatusBanner, ANarrowRowWrapsTheWholeMessage) {
  Banner banner;
  const Banner::Inputs stale{120, 125, false, true};
  banner.setInputs(stale);
  EXPECT_EQ(banner.messageLabel()->text(), Banner::message(stale));
  EXPECT_TRUE(banner.messageLabel()->wordWrap());
  EXPECT_EQ(banner.accessibleName(), Banner::message(stale));
  ASSERT_TRUE(banner.sizePolicy().hasHeightForWidth());
  const int wide = banner.heightForWidth(1600);
  const int narrow = banner.heightForWidth(372);
  EXPECT_GT(narrow, wide);
  banner.resize(372, narrow);
  banner.show();
  QCoreApplication::processEvents();
  const QRect label = banner.messageLabel()->geometry();
  // A label shorter than its wrapped text needs at this width would cut off the last line.
  EXPECT_GE(label.height(), banner.messageLabel()->heightForWidth(label.width()));
  EXPECT_LE(label.right(), banner.refreshButton()->geometry().left());
}
