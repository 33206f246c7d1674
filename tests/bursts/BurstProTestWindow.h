#pragma once

#include "bursts/BurstProCullingSession.h"

#include <QLabel>
#include <QList>
#include <QWidget>

class BurstSyncedImageCanvas;
class BurstProStore;
class ThumbnailLoader;
class BurstProFullResCache;

// Panes side by side over one pro culling session, each with its resolution badge above it:
// a pinch, drag, double click or Ctrl+wheel in any pane moves all of them. A stand-in for the
// compare stage, for the widget tests, the demo and the benchmark.
class BurstProTestWindow : public QWidget {
 public:
  BurstProTestWindow(BurstProStore& store, int panes, ThumbnailLoader* loader = nullptr,
                     BurstProFullResCache* cache = nullptr, QWidget* parent = nullptr);

  BurstProCullingSession& session() { return session_; }
  BurstSyncedImageCanvas& pane(int index) { return *panes_.at(index); }
  QString badge(int index) const { return badges_.at(index)->text(); }
  int paneCount() const { return int(panes_.size()); }
  // Puts a file in a pane, available.
  void showFile(int index, const QString& path);

 private:
  BurstProCullingSession session_;
  QList<BurstSyncedImageCanvas*> panes_;
  QList<QLabel*> badges_;
};
