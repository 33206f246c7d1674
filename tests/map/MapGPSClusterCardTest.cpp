#include "map/MapGPSClusterCard.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

MissingGPSCluster clusterOf(int photos) {
  MissingGPSCluster c;
  c.id = QStringLiteral("local-2024-05-02-0");
  c.date = QStringLiteral("2024-05-02");
  c.photoCount = photos;
  for (int i = 0; i < photos; ++i) c.photos.push_back({QStringLiteral("/p/%1.jpg").arg(i), QStringLiteral("%1.jpg").arg(i)});
  c.coverPath = c.photos.front().filePath;
  return c;
}

TEST(MapGPSClusterCard, GridShows24ThenUpTo60WhenExpanded) {
  struct Case {
    int photos;
    bool canExpand;
    int closed;
    int expanded;
  };
  for (const Case& c : {Case{24, false, 24, 24}, Case{25, true, 24, 25}, Case{80, true, 24, 60}}) {
    MapGPSClusterCard card(clusterOf(c.photos));
    card.resize(340, 600);
    card.setOpen(true);
    card.resize(340, card.heightForWidth(340));
    EXPECT_EQ(card.visiblePaths().size() - 1, c.closed) << c.photos;  // the cover comes first
    const int closedHeight = card.heightForWidth(340);
    // The expand control sits left of the select-all button on the toolbar.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(340 - 12 - 70 - 40, 85));
    EXPECT_EQ(card.isExpanded(), c.canExpand) << c.photos;
    EXPECT_EQ(card.visiblePaths().size() - 1, c.expanded) << c.photos;
    EXPECT_EQ(card.heightForWidth(340) > closedHeight, c.expanded > c.closed) << c.photos;
    card.setOpen(false);
    EXPECT_FALSE(card.isExpanded());
  }
}

TEST(MapGPSClusterCard, ClicksReachTheirTargets) {
  MapGPSClusterCard card(clusterOf(6));
  card.resize(340, 600);
  QSignalSpy toggled(&card, &MapGPSClusterCard::toggled);
  QSignalSpy clicked(&card, &MapGPSClusterCard::photoClicked);
  QSignalSpy marked(&card, &MapGPSClusterCard::photoMarkClicked);
  QSignalSpy all(&card, &MapGPSClusterCard::selectAllClicked);
  QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(40, 30));
  EXPECT_EQ(toggled.count(), 1);
  card.setOpen(true);
  const int side = (340 - 24 - 18) / 4;
  QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(12 + side / 2, 74 + 28 + side / 2));
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked[0][0].toString(), "/p/0.jpg");
  QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(12 + side - 13, 74 + 28 + 13));
  ASSERT_EQ(marked.count(), 1);
  EXPECT_EQ(marked[0][0].toString(), "/p/0.jpg");
  QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(340 - 30, 85));
  EXPECT_EQ(all.count(), 1);
}

}  // namespace
