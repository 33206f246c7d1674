#pragma once

#include <QWidget>

class MapGPSAssistStore;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

// The controls of the opened cluster card: the chosen position, how the map sets it (a click
// or the crosshair), the write options and the write button. Holds no state: everything is
// the store's.
class MapGPSActionControls : public QWidget {
  Q_OBJECT
 public:
  explicit MapGPSActionControls(MapGPSAssistStore& store, QWidget* parent = nullptr);

  QPushButton* writeButton() const { return write_; }
  QLineEdit* searchField() const { return search_; }
  QSlider* routeSlider() const { return routeSlider_; }
  QCheckBox* filmTimesOption() const { return filmTimes_; }
  // The candidate rows of the clues on show, in the analysis's order.
  QList<QPushButton*> clueButtons() const;
  // The result rows on show, in the store's order.
  QList<QPushButton*> resultButtons() const;

 private:
  void refresh();
  void refreshResults();
  void refreshRoute();
  void refreshClues();

  MapGPSAssistStore& store_;
  QLabel* title_;
  QLabel* detail_;
  QPushButton* panMode_;
  QPushButton* clickMode_;
  QWidget* clues_;
  QLabel* clueTags_;
  QLabel* clueSummary_;
  QVBoxLayout* clueRows_;
  QWidget* route_;
  QLabel* routeBefore_;
  QLabel* routeAfter_;
  QSlider* routeSlider_;
  QLineEdit* search_;
  QLabel* searching_;
  QWidget* results_;
  QVBoxLayout* resultsLayout_;
  QCheckBox* writeFiles_;
  QCheckBox* filmTimes_;
  QPushButton* importFilm_;
  QPushButton* write_;
};
