#pragma once

#include <QString>

// Where the program keeps its files on this platform (XDG base directories):
//   data    ~/.local/share/Orvane      snapshot, thumbnails, cold cache, journals
//   state   ~/.local/state/Orvane      the service log
//   config  ~/.config/Orvane           settings
// and where the core service keeps its own (~/.local/share/orvane-core).
class Paths {
 public:
  static QString home();
  static QString dataDir();
  static QString logDir();
  static QString cacheDir();
  static QString coldCacheDir();
  static QString serviceLogFile();
  static QString serviceDataDir();
  static QString serviceTokenFile();
  // The resources folder beside the executable: <bin>/../share/orvane, holding orvane-core.
  static QString resourcesDir();
  static QString serviceExecutable();
  // The path for display with a leading home folder written "~": only the home folder itself
  // or a path inside it, by whole components (a sibling such as /home/ab for /home/a stays whole).
  static QString abbreviatingHome(const QString& path, const QString& homeFolder = home());

 private:
  static QString xdg(const char* variable, const char* fallbackUnderHome);
};
