#pragma once

#include "gallery/GalleryStack.h"

#include <QWidget>

#include <functional>
#include <map>

class LumenFilmFrameTile;
class NativeLumenAtlasStore;
class QHBoxLayout;
class QLabel;
class QScrollArea;

// The yearbook's 35 mm contact sheet: the selected arc's stacks as film frames between two
// sprocket strips on a dark film base, scrolling sideways; six empty frames while there are
// none. It follows the selection, not the hover.
class LumenFilmContactSheet : public QWidget {
  Q_OBJECT
 public:
  LumenFilmContactSheet(NativeLumenAtlasStore& store, std::function<void(const GalleryStack&)> onPreview,
                        QWidget* parent = nullptr);

  QString titleText() const;
  // The frames shown, in order (none while the sheet shows its empty frames).
  std::vector<LumenFilmFrameTile*> tiles() const;
  int emptyFrameCount() const;
  QScrollArea* scrollArea() const { return scroll_; }
  // How far the film base's shadow reaches past its left, right and bottom edges.
  static int shadowRoom();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Strip;
  class EmptyFrame;
  void rebuildFrames();
  void refreshHeader();

  NativeLumenAtlasStore& store_;
  std::function<void(const GalleryStack&)> onPreview_;
  QLabel* kicker_;
  QLabel* dot_;
  QLabel* title_;
  QLabel* note_;
  QScrollArea* scroll_;
  QWidget* row_;
  QHBoxLayout* rowLayout_;
  std::vector<QWidget*> frames_;
};
