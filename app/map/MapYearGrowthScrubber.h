#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class DSSpringValue;
class MapDrawnButton;
class QLabel;
class QSlider;

// The year capsule at the bottom of the map, on glass: "逐年点亮" starts or stops the page's
// year-by-year growth, "全部" shows every year (the thumb glides back to the last year and the
// capsule's fill fades in a spring), the slider limits the map to the years up to one, and a label
// names the range. Holds no state of its own: the chosen year and the growth live in the page.
// Draws nothing with fewer than two years.
class MapYearGrowthScrubber : public QWidget {
  Q_OBJECT
 public:
  std::function<void(std::optional<int>)> onSelectYear;  // none: all years
  std::function<void()> onToggleGrow;

  explicit MapYearGrowthScrubber(QWidget* parent = nullptr);

  void setState(const std::vector<int>& years, std::optional<int> selectedMaxYear, bool isGrowingYears);
  // A slider position as a choice: the nearest year (halves up); the last year means all years.
  static std::optional<int> yearForSliderValue(double value, const std::vector<int>& years);

  QString growText() const;
  QString growSymbol() const;
  QString rangeText() const;
  QColor rangeColor() const;
  int sliderValue() const;
  bool allSelected() const { return !selected_; }
  // 1 while no year is chosen ("全部" lit), 0 while one is; between while it springs.
  qreal allHighlight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh(bool glide = false);

  std::vector<int> years_;
  std::optional<int> selected_;
  bool growing_ = false;
  MapDrawnButton* grow_;
  MapDrawnButton* all_;
  QSlider* slider_;
  QLabel* range_;
  DSSpringValue* allLit_;     // the fill of "全部"
  DSSpringValue* thumb_;      // where the thumb is drawn, in years
  bool updating_ = false;
};
