#pragma once

#include <QString>

// One thing a scene classifier sees in a picture: an English identifier such as "sky" or
// "sandy_beach", and how sure it is (0 … 1).
struct SceneObservation {
  QString identifier;
  double confidence = 0;
};
