#pragma once

#include <QWidget>

class MapGPSAssistStore;
class QCheckBox;
class QLabel;
class QPushButton;

// The controls of the opened cluster card: the chosen position, how the map sets it (a click
// or the crosshair), the write options and the write button. Holds no state: everything is
// the store's.
class MapGPSActionControls : public QWidget {
  Q_OBJECT
 public:
  explicit MapGPSActionControls(MapGPSAssistStore& store, QWidget* parent = nullptr);

  QPushButton* writeButton() const { return write_; }

 private:
  void refresh();

  MapGPSAssistStore& store_;
  QLabel* title_;
  QLabel* detail_;
  QPushButton* panMode_;
  QPushButton* clickMode_;
  QCheckBox* writeFiles_;
  QPushButton* write_;
};
