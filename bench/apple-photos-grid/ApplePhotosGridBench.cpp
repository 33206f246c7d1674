// Scrolls the Photos-gap grid over N gap photos one synchronous frame at a time (24 points a
// frame, down and back), and appends 120-photo pages the way the store's paging grows the list,
// timing each append with the frame it causes. The anchor does the same with Qt's list view in
// icon mode over a standard item model (fixed 184 × 220 cells, uniform sizes). Thumbnails are
// left out of both: no service runs, so each card paints its empty box.
#include "../support/Figures.h"

#include "applephotos/ApplePhotoGridView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStandardItemModel>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::Figures;

std::vector<ApplePhotoItem> photos(int count) {
  std::vector<ApplePhotoItem> items;
  items.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    ApplePhotoItem item;
    item.filePath = QString("/Volumes/Photos/2024/%1/IMG_%2.JPG").arg(i / 500).arg(i, 5, 10, QChar('0'));
    item.fileName = QString("IMG_%1.JPG").arg(i, 5, 10, QChar('0'));
    item.fileSize = 4'200'000 + i;
    item.width = 6000;
    item.height = 4000;
    item.captureTime = QString("2024-05-%1T10:00:00").arg(1 + i % 28, 2, 10, QChar('0'));
    if (i % 9 == 0) item.isRaw = 1;
    items.push_back(item);
  }
  return items;
}

// Frames of a scroll down `travel` points and back, one synchronous repaint each.
template <class View>
Figures scroll(View& view, int frames) {
  Figures f;
  QScrollBar* bar = view.verticalScrollBar();
  const int travel = std::min(bar->maximum(), frames / 2 * 24);
  QElapsedTimer t;
  for (int i = 0; i < frames; ++i) {
    const int half = frames / 2;
    const int y = i < half ? i * travel / half : (frames - i) * travel / half;
    t.start();
    bar->setValue(y);
    view.viewport()->repaint();
    f.ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  return f;
}

// The anchor's view: icon mode, fixed cells of the grid's pitch, shown at the grid's size.
void setUpAnchor(QListView& list, QStandardItemModel& model) {
  list.setViewMode(QListView::IconMode);
  list.setUniformItemSizes(true);
  list.setGridSize(QSize(200, 236));
  list.setResizeMode(QListView::Adjust);
  list.setMovement(QListView::Static);
  list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list.setModel(&model);
  list.resize(1280, 800);
  list.show();
}

void print(const char* what, Figures ours, Figures anchor) {
  std::printf("%-28s ours mean %.2f ms p95 %.2f ms (%.0f fps) | anchor mean %.2f ms p95 %.2f ms (%.0f fps) | ratio %.2fx\n", what,
              ours.mean(), ours.at(0.95), 1000.0 / std::max(ours.at(0.95), 0.001), anchor.mean(), anchor.at(0.95),
              1000.0 / std::max(anchor.at(0.95), 0.001), ours.mean() / std::max(anchor.mean(), 0.001));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::max(240, std::atoi(argv[1])) : 5000;
  const int frames = argc > 2 ? std::max(20, std::atoi(argv[2])) : 600;
  const std::vector<ApplePhotoItem> all = photos(count);

  // Ours: the whole list, then scrolling.
  ApplePhotoGridView grid;
  grid.resize(1280, 800);
  grid.show();
  ApplePhotoGridView::Input input;
  input.items = all;
  input.itemRevision = 1;
  grid.applyData(input, true);
  app.processEvents();
  Figures oursScroll = scroll(grid, frames);

  // Anchor: Qt's icon-mode list over the same names.
  QStandardItemModel model;
  QListView list;
  setUpAnchor(list, model);
  for (const ApplePhotoItem& item : all) model.appendRow(new QStandardItem(item.fileName));
  app.processEvents();
  Figures anchorScroll = scroll(list, frames);
  print("scroll (per frame)", oursScroll, anchorScroll);

  // Appends: pages of 120 onto a list scrolled part-way, each with the frame it causes.
  Figures oursAppend, anchorAppend;
  int kept = 0;
  const int pages = std::min(40, count / 120 - 1);
  ApplePhotoGridView paged;
  paged.resize(1280, 800);
  paged.show();
  input.items.assign(all.begin(), all.begin() + 120);
  input.itemRevision = 1;
  paged.applyData(input, true);
  app.processEvents();
  paged.verticalScrollBar()->setValue(600);
  QElapsedTimer t;
  for (int p = 1; p <= pages; ++p) {
    input.items.assign(all.begin(), all.begin() + 120 * (p + 1));
    input.itemRevision = static_cast<quint64>(p + 1);
    const int before = paged.verticalScrollBar()->value();
    t.start();
    paged.applyData(input);
    paged.viewport()->repaint();
    oursAppend.ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    if (paged.verticalScrollBar()->value() == before) ++kept;
  }
  QStandardItemModel pagedModel;
  QListView pagedList;
  setUpAnchor(pagedList, pagedModel);
  for (int i = 0; i < 120; ++i) pagedModel.appendRow(new QStandardItem(all[static_cast<size_t>(i)].fileName));
  app.processEvents();
  pagedList.verticalScrollBar()->setValue(600);
  for (int p = 1; p <= pages; ++p) {
    t.start();
    QList<QStandardItem*> page;
    for (int i = 120 * p; i < 120 * (p + 1); ++i) page << new QStandardItem(all[static_cast<size_t>(i)].fileName);
    for (QStandardItem* item : page) pagedModel.appendRow(item);
    pagedList.doItemsLayout();
    pagedList.viewport()->repaint();
    anchorAppend.ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  print("append 120 (with its frame)", oursAppend, anchorAppend);
  std::printf("scroll position kept on %d of %d appends; %d photos, %d frames\n", kept, pages, count, frames);
  return 0;
}
