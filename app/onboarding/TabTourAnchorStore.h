#pragma once

#include <QHash>
#include <QObject>
#include <QRectF>
#include <QString>

class QWidget;

// Where the anchored views of the window are while a tour runs: anchor id to the view's frame
// in its window's coordinates (origin top left). Views report only during a tour; the store
// empties when the tour ends. Main thread only.
class TabTourAnchorStore : public QObject {
  Q_OBJECT
 public:
  static TabTourAnchorStore& shared();

  const QHash<QString, QRectF>& windowFrames() const { return frames_; }
  // Ignored while no tour runs, for frames of 2 or less a side, and for moves under half a
  // point.
  void update(const QString& id, const QRectF& windowFrame);
  void clear();

  // Marks a view: while a tour runs it reports its frame under `id` whenever it is shown,
  // moved or resized (a hidden or transparent view reports nothing). With `extent`, the frame
  // reaches over that neighbour too (a pair of buttons).
  static void mark(QWidget* view, const QString& id, QWidget* extent = nullptr);

 signals:
  void framesChanged();

 private:
  TabTourAnchorStore() = default;
  QHash<QString, QRectF> frames_;
};
