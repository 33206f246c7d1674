#pragma once

#include "MapGlassPanel.h"

#include <optional>

class QLabel;

// The map's status panel, on glass at the bottom leading corner: what the camera shows, the
// selected day's place in the accent colour, and one line of state (GPS being read from the
// originals, the system library's places being read, or the map's counts).
class MapStatusPanel : public MapGlassPanel {
  Q_OBJECT
 public:
  enum class State { readingGPS, importingLocations, counts };

  explicit MapStatusPanel(QWidget* parent = nullptr);

  void setContent(const QString& cameraLabel, const std::optional<QString>& placeName, State state,
                  const QString& stateText);
  // The three parts as one line, for tests: "camera · place  state".
  QString text() const;
  QString placeText() const;
  State state() const { return state_; }

 private:
  void restyle();

  QLabel* camera_;
  QLabel* place_;
  QLabel* line_;
  State state_ = State::counts;
};
