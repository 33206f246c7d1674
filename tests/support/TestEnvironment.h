#pragma once

#include <QString>

#include <string>

// Every test process runs with a home folder of its own, so tests never touch the
// user's settings, caches or core service, and never each other's.
class TestEnvironment {
 public:
  // Clears every ORVANE_* variable but the tests' own choices, and sets HOME, the XDG folders
  // and ORVANE_CORE_DATA_DIR to a fresh temporary tree, removed when the process exits or is
  // ended by a signal it can catch (a crash, an abort, a termination).
  static void install();
  // The variables that choose how the tests run (which service binary, where snapshots go),
  // never read by the program itself.
  static bool isTestChoice(const std::string& name);
  static QString root();
  // Whether another user can reach the scratch folder (TMPDIR): what a test that runs a step
  // as another user needs. The tree goes where they can when there is such a place.
  static bool othersReachScratch();
};
