#pragma once

#include <QWidget>

// A shade over the window's page while a sheet is up: the page beneath reads as covered and
// out of reach, also where no window manager draws the sheet a frame or shadow of its own.
class SheetScrim : public QWidget {
  Q_OBJECT
 public:
  explicit SheetScrim(QWidget& host);

  // Shows the shade over the whole host, or hides it.
  void cover(bool covering);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};
