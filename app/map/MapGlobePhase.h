#pragma once

// Where the fly-in intro is: not shown, the globe waiting with the place named, or flying.
enum class MapGlobePhase { hidden, idle, flying };

