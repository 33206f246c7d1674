#pragma once

// How the painted Photos-gap grid speaks to assistive technologies: the grid is a list of the
// cards on screen, each a selectable item named by its file, whose one child is its import
// button ("导入", described "只导入这一张") while the card shows it.
class ApplePhotoGridAccessibility {
 public:
  // Installs the factory once per process.
  static void install();
};
