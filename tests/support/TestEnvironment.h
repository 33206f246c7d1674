#pragma once

#include <QString>

// Every test process runs with a home folder of its own, so tests never touch the
// user's settings, caches or core service, and never each other's.
class TestEnvironment {
 public:
  // Sets HOME, the XDG folders and ORVANE_CORE_DATA_DIR to a fresh temporary tree, removed
  // when the process exits.
  static void install();
  static QString root();
};
