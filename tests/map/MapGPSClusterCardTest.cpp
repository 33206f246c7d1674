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
  for (int i = 0; i < photos; ++i)
    c.photos.push_back({QStringLiteral("/p/%1.jpg").arg(i), QStringLiteral("%1.jpg").arg(i), QStringLiteral("2024-05-02 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'))});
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
    EXPECT_EQ(card.expandRect().isEmpty(), !c.canExpand) << c.photos;
    if (c.canExpand) QTest::mouseClick(&card, Qt::LeftButton, {}, card.expandRect().center().toPoint());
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
  QSignalSpy film(&card, &MapGPSClusterCard::filmImportClicked);
  QSignalSpy opened(&card, &MapGPSClusterCard::photoDoubleClicked);
  QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(40, 30));
  EXPECT_EQ(toggled.count(), 1);
  card.setOpen(true);
  card.setMarks({"/p/0.jpg", "/p/1.jpg"}, "/p/0.jpg", 2, false);
  EXPECT_EQ(card.toolbarText(), "已选 2/6 张 · 空格大图");
  QTest::mouseClick(&card, Qt::LeftButton, {}, card.tileRect(0).center().toPoint());
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked[0][0].toString(), "/p/0.jpg");
  QTest::mouseClick(&card, Qt::LeftButton, {}, card.markRect(1).center().toPoint());
  ASSERT_EQ(marked.count(), 1);
  EXPECT_EQ(marked[0][0].toString(), "/p/1.jpg");
  QTest::mouseDClick(&card, Qt::LeftButton, {}, card.tileRect(2).center().toPoint());
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened[0][0].toString(), "/p/2.jpg");
  QTest::mouseClick(&card, Qt::LeftButton, {}, card.selectAllRect().center().toPoint());
  EXPECT_EQ(all.count(), 1);
  // A local cluster takes film scans from the toolbar; a system photo library one does not.
  ASSERT_FALSE(card.filmRect().isEmpty());
  QTest::mouseClick(&card, Qt::LeftButton, {}, card.filmRect().center().toPoint());
  EXPECT_EQ(film.count(), 1);
  MissingGPSCluster library = clusterOf(2);
  library.source = MapGPSSource::system;
  MapGPSClusterCard libraryCard(library);
  libraryCard.resize(340, 400);
  libraryCard.setOpen(true);
  EXPECT_TRUE(libraryCard.filmRect().isEmpty());
}

}  // namespace
