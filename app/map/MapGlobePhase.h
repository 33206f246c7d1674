#pragma once

// Where the fly-in intro is: not shown, the globe waiting with the place named, or flying.
enum class MapGlobePhase { hidden, idle, flying };

// Whether the page raised its intro curtain in this run (the page sets it); never kept across runs.
struct MapGlobeIntroFlag {
  static inline bool hasShown = false;
};
