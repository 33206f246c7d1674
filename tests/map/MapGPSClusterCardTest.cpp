#include "map/MapGPSClusterCard.h"

#include "design/DS.h"

#include "EventLoop.h"

#include <QLabel>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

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

// The toolbar's items never overlap: on the panel's card (340 wide) and narrower, with counts of
// five digits the count wraps into the room the film, expand and select-all buttons leave, and
// the grid starts below it. Each button still takes its clicks.
TEST(MapGPSClusterCard, ToolbarItemsNeverOverlapWithALongCount) {
  MissingGPSCluster cluster = clusterOf(12345);
  for (const int width : {340, 300, 260}) {
    for (const bool expanded : {false, true}) {
      MapGPSClusterCard card(cluster);
      card.resize(width, 600);
      card.setOpen(true);
      card.setExpanded(expanded);
      card.setMarks({}, {}, 12345, false);
      card.resize(width, card.heightForWidth(width));
      const std::string at = std::to_string(width) + (expanded ? " expanded" : "");
      ASSERT_EQ(card.toolbarText(), "已选 12345/12345 张 · 空格大图");
      const QRectF parts[] = {card.countRect(), card.filmRect(), card.expandRect(), card.selectAllRect()};
      for (const QRectF& part : parts) {
        ASSERT_FALSE(part.isEmpty()) << at;
        EXPECT_GE(part.left(), 12) << at;
        EXPECT_LE(part.right(), width - 12) << at;
        EXPECT_LT(part.bottom(), card.tileRect(0).top()) << at;
      }
      for (size_t i = 0; i + 1 < std::size(parts); ++i) {
        EXPECT_LT(parts[i].right(), parts[i + 1].left()) << at << " item " << i;
      }
      // The count is wrapped, not cut: its lines hold the whole text.
      const QFont countFont = DS::Font::system(10, QFont::Medium);
      const int lines = qRound(card.countRect().height() / DS::Font::lineHeight(countFont));
      EXPECT_GE(lines * card.countRect().width() + 1, QFontMetricsF(countFont).horizontalAdvance(card.toolbarText())) << at;
      if (width < 340) { EXPECT_GE(lines, 2) << at; }
      QSignalSpy film(&card, &MapGPSClusterCard::filmImportClicked);
      QSignalSpy all(&card, &MapGPSClusterCard::selectAllClicked);
      QTest::mouseClick(&card, Qt::LeftButton, {}, card.filmRect().center().toPoint());
      QTest::mouseClick(&card, Qt::LeftButton, {}, card.selectAllRect().center().toPoint());
      QTest::mouseClick(&card, Qt::LeftButton, {}, card.expandRect().center().toPoint());
      EXPECT_EQ(film.count(), 1) << at;
      EXPECT_EQ(all.count(), 1) << at;
      EXPECT_NE(card.isExpanded(), expanded) << at;
    }
  }
}

}  // namespace

namespace {

const DSAccessibleItem* cardItem(const std::vector<DSAccessibleItem>& items, const QString& key) {
  const auto it = std::find_if(items.begin(), items.end(), [&](const DSAccessibleItem& i) { return i.key == key; });
  return it == items.end() ? nullptr : &*it;
}

}  // namespace

// A screen reader finds the painted card's parts by name and uses them as a click would: the
// header opens the card; each shown photo has its tile (focus) and its check mark (to write).
TEST(MapGPSClusterCard, AssistiveTechnologyReadsAndUsesThePaintedParts) {
  MapGPSClusterCard card(clusterOf(3));
  card.resize(340, card.heightForWidth(340));
  QSignalSpy toggled(&card, &MapGPSClusterCard::toggled);
  std::vector<DSAccessibleItem> items = DSAccessibleItems::items(&card);
  ASSERT_EQ(items.size(), 1u) << "closed: the header alone";
  EXPECT_EQ(items[0].name, card.accessibleName());
  EXPECT_TRUE(items[0].checkable);
  EXPECT_FALSE(items[0].checked);
  EXPECT_TRUE(DSAccessibleItems::press(&card, 0));
  ASSERT_EQ(toggled.count(), 1);
  EXPECT_EQ(toggled[0][0].toString(), "local-2024-05-02-0");

  card.setOpen(true);
  card.setMarks({"/p/0.jpg", "/p/2.jpg"}, "/p/0.jpg", 2, false);
  card.resize(340, card.heightForWidth(340));
  // The same parts through the interface (names, states) and from the card (by their keys).
  const std::vector<DSAccessibleItem> read = DSAccessibleItems::items(&card);
  items = card.accessibleItems();
  ASSERT_EQ(read.size(), items.size());
  EXPECT_TRUE(read[0].checked);
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].name, items[i].name);
    EXPECT_EQ(read[i].checked, items[i].checked);
    EXPECT_EQ(read[i].selected, items[i].selected);
  }
  ASSERT_NE(cardItem(items, "selectAll"), nullptr);
  EXPECT_EQ(cardItem(items, "selectAll")->name, "全选本组");
  const DSAccessibleItem* tile = cardItem(items, "tile:/p/1.jpg");
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->name, "1.jpg · 10:01");
  EXPECT_FALSE(tile->selected);
  EXPECT_TRUE(cardItem(items, "tile:/p/0.jpg")->selected) << "the focused photo";
  EXPECT_EQ(tile->rect, card.tileRect(1).toAlignedRect());
  const DSAccessibleItem* mark = cardItem(items, "mark:/p/1.jpg");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->role, QAccessible::CheckBox);
  EXPECT_FALSE(mark->checked);
  EXPECT_TRUE(cardItem(items, "mark:/p/2.jpg")->checked);

  QSignalSpy marked(&card, &MapGPSClusterCard::photoMarkClicked);
  QSignalSpy focused(&card, &MapGPSClusterCard::photoClicked);
  const auto indexOf = [&](const QString& key) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].key == key) return int(i);
    }
    return -1;
  };
  EXPECT_TRUE(DSAccessibleItems::press(&card, indexOf("mark:/p/1.jpg")));
  EXPECT_TRUE(DSAccessibleItems::press(&card, indexOf("tile:/p/2.jpg")));
  ASSERT_EQ(marked.count(), 1);
  EXPECT_EQ(marked[0][0].toString(), "/p/1.jpg");
  ASSERT_EQ(focused.count(), 1);
  EXPECT_EQ(focused[0][0].toString(), "/p/2.jpg");
}

// On screen, a mark that changes and a focus that moves spring into their new look.
TEST(MapGPSClusterCard, MarksAndFocusSpringOnScreen) {
  MapGPSClusterCard card(clusterOf(3));
  card.setOpen(true);
  card.setMarks({"/p/0.jpg"}, "/p/0.jpg", 1, false);
  EXPECT_EQ(card.markProgress(), 1) << "off screen: at once";
  card.resize(340, card.heightForWidth(340));
  card.show();
  card.setMarks({"/p/0.jpg", "/p/1.jpg"}, "/p/1.jpg", 2, false);
  EXPECT_LT(card.markProgress(), 0.5);
  EXPECT_LT(card.focusProgress(), 0.5);
  EXPECT_TRUE(runUntil([&] { return card.markProgress() == 1 && card.focusProgress() == 1; }));
}

namespace {

// Colours in the band of the card just under its header: a drawn section has many.
int coloursUnderHeader(QWidget& card, int header) {
  const QImage image = card.grab().toImage();
  QSet<QRgb> colours;
  for (int y = header + 4; y < std::min(image.height(), header + 60); ++y) {
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  }
  return int(colours.size());
}

}  // namespace

// On screen a card shuts as it opens: its section shrinks and fades out while the card's height
// follows the spring down to its header's; the live controls leave at once (for the card that
// opens next) and their picture goes with the section. A reopening on the way turns round.
TEST(MapGPSClusterCard, ClosesWithItsSectionWhileTheHeightFollows) {
  MapGPSClusterCard card(clusterOf(6));
  auto* controls = new QLabel(QStringLiteral("位置与写入"));
  controls->setMinimumHeight(140);
  card.setControls(controls);
  card.setOpen(true);
  EXPECT_EQ(card.openProgress(), 1) << "off screen: at once";
  card.resize(340, card.heightForWidth(340));
  card.show();
  const int header = int(std::ceil(card.headerHeight()));
  const int open = card.heightForWidth(340);
  ASSERT_GT(open, header + 140);

  // As the panel closes a card: the controls first, then the card.
  card.setControls(nullptr);
  card.setOpen(false);
  EXPECT_TRUE(card.isClosing());
  EXPECT_EQ(card.heightForWidth(340), open) << "the height sets off from where it stood";
  QSignalSpy clicked(&card, &MapGPSClusterCard::photoClicked);
  QTest::mouseClick(&card, Qt::LeftButton, {}, card.tileRect(0).center().toPoint());
  EXPECT_EQ(clicked.count(), 0) << "a closing section takes no clicks";
  MapGPSClusterCard bare(clusterOf(6));
  bare.resize(card.size());
  EXPECT_GT(coloursUnderHeader(card, header), coloursUnderHeader(bare, header) + 10) << "the section is drawn on its way out";
  // The height goes down with the spring (how far it got between two looks is the machine's).
  ASSERT_TRUE(runUntil([&] { return card.heightForWidth(340) < open; }));
  card.resize(340, card.heightForWidth(340));

  // Opened again on its way: the spring turns and the card grows back to its full height.
  const int turnedAt = card.heightForWidth(340);
  card.setOpen(true);
  card.setControls(controls);
  EXPECT_FALSE(card.isClosing());
  EXPECT_LE(card.heightForWidth(340), turnedAt + 2) << "no jump when it turns";
  EXPECT_TRUE(runUntil([&] { return card.openProgress() == 1; }));
  EXPECT_EQ(card.heightForWidth(340), open);
  EXPECT_EQ(controls->graphicsEffect(), nullptr) << "the controls draw plainly at rest";

  // Shut to the end: the header alone, no section, the short grid for the next opening.
  card.setExpanded(true);
  card.setControls(nullptr);
  card.setOpen(false);
  EXPECT_TRUE(card.isExpanded()) << "the grid keeps its length while it leaves";
  EXPECT_TRUE(runUntil([&] { return !card.isClosing(); }));
  EXPECT_EQ(card.heightForWidth(340), header);
  EXPECT_TRUE(card.tileRect(0).isEmpty());
  EXPECT_FALSE(card.isExpanded());
  delete controls;
}
