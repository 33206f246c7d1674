#pragma once

#include "SceneObservation.h"

#include <QString>

#include <vector>

#include <qcoro/qcorotask.h>

// What a scene classifier observes in the photo at a path, strongest first; empty on any
// failure. Behind an interface so tests can hand in fixed observations.
class SceneObservationSource {
 public:
  virtual ~SceneObservationSource() = default;
  virtual QCoro::Task<std::vector<SceneObservation>> observe(QString path) const = 0;
};
