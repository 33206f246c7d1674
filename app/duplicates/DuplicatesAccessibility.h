#pragma once

// How the duplicates table speaks to assistive technologies: the table is a list of the
// cards on screen, each card a group named by its title whose children are its controls
// and texts (the clean button, the pill, each visible tile's labels and buttons).
class DuplicatesAccessibility {
 public:
  // Installs the factory once per process.
  static void install();
};
