#pragma once

#include <QWidget>

class NativeGalleryStateCard;
class NativeGalleryStore;
class NativeGalleryView;

// The photo grid with, while the library has nothing to show, one card over it: loading,
// a failed load with retry, nothing under the search or filters, or an empty library that
// asks for a scan.
class NativeGalleryScreen : public QWidget {
  Q_OBJECT
 public:
  explicit NativeGalleryScreen(NativeGalleryStore& store, QWidget* parent = nullptr);

  NativeGalleryView& grid() const { return *grid_; }
  // The card shown, or none.
  NativeGalleryStateCard* visibleCard() const;

 signals:
  // The empty library's card asks for a folder to scan.
  void scanRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void placeCard();
  void cardAction();

  NativeGalleryStore& store_;
  NativeGalleryView* grid_;
  NativeGalleryStateCard* card_;
};
