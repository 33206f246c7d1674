#pragma once

#include <QWidget>

#include <functional>

class DSActivitySpinner;
class DSAnimation;
class DSSpringValue;
class MapGPSAssistStore;
class MapGPSCapsuleButton;
class MapGPSCircleButton;
class MapGPSRowButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;
class QVBoxLayout;

// The controls of the opened cluster card: the AI clues of the focused photo, the chosen
// position, how the map sets it (the crosshair or a click), the slider along the inferred
// route, the place search, the write options and the write button. Holds no state: everything
// is the store's.
class MapGPSActionControls : public QWidget {
  Q_OBJECT
 public:
  explicit MapGPSActionControls(MapGPSAssistStore& store, QWidget* parent = nullptr);

  MapGPSCapsuleButton* writeButton() const { return write_; }
  MapGPSCapsuleButton* panModeButton() const { return panMode_; }
  MapGPSCapsuleButton* clickModeButton() const { return clickMode_; }
  QLineEdit* searchField() const { return search_; }
  QSlider* routeSlider() const { return routeSlider_; }
  QLabel* routeHint() const { return routeHint_; }
  QCheckBox* exifOption() const { return writeFiles_; }
  QCheckBox* filmTimesOption() const { return filmTimes_; }
  QWidget* cluesBox() const { return clues_; }
  QLabel* cluesTitle() const { return cluesTitle_; }
  // The candidate rows of the clues on show, in the analysis's order.
  QList<MapGPSRowButton*> clueButtons() const;
  // The result rows on show, in the store's order.
  QList<MapGPSRowButton*> resultButtons() const;
  // Asks for film scans (images of any folder) and mixes them into the selected cluster.
  void importFilm();
  // Where the last change of the position made inside a spring stands, 0 just made to 1 settled.
  qreal pickProgress() const;

 private:
  void refresh();
  void refreshResults();
  void refreshRoute();
  void refreshClues();
  void refreshColors();
  // Runs a change of the position inside a spring: the chosen position's text cross-fades to
  // the new one, search results it clears fade and close their gap, the write button lights up.
  void springThrough(const DSAnimation& motion, const std::function<void()>& change);
  void pickStep();

  MapGPSAssistStore& store_;
  QWidget* clues_;
  QLabel* cluesTitle_;
  DSActivitySpinner* cluesSpinner_;
  QLabel* clueTags_;
  QLabel* clueSummary_;
  QVBoxLayout* clueRows_;
  QLabel* pinIcon_;
  QWidget* chosenText_;
  QLabel* title_;
  QLabel* detail_;
  MapGPSCapsuleButton* panMode_;
  MapGPSCapsuleButton* clickMode_;
  QWidget* route_;
  QLabel* routeBeforeDot_;
  QLabel* routeBefore_;
  QLabel* routeHint_;
  QLabel* routeAfterDot_;
  QLabel* routeAfter_;
  QSlider* routeSlider_;
  QWidget* searchBox_;
  DSActivitySpinner* searching_;
  QLabel* globe_;
  QLineEdit* search_;
  MapGPSCircleButton* clearSearch_;
  QWidget* results_;
  QVBoxLayout* resultsLayout_;
  QCheckBox* writeFiles_;
  QCheckBox* filmTimes_;
  MapGPSCapsuleButton* write_;
  // What a change inside a spring replaced, giving way: the chosen position's text before it
  // (over the new one), and the search results it cleared (in their old place, shrinking).
  QLabel* chosenWas_;
  QLabel* resultsWas_;
  int resultsWasHeight_ = 0;
  DSSpringValue* picking_;
};
