#pragma once

#include <QString>

#include <array>
#include <optional>

// The nine workspaces of the main window, in sidebar order. The raw value is the case
// name; it is how a tab travels between parts of the program and names per-tab settings.
enum class NativeTab { gallery, lumenAtlas, review, cull, map, drives, applePhotos, duplicates, bursts };

class NativeTabs {
 public:
  static const std::array<NativeTab, 9>& allCases();
  static QString rawValue(NativeTab tab);
  static QString id(NativeTab tab) { return rawValue(tab); }
  static QString title(NativeTab tab);
  static QString icon(NativeTab tab);  // a system symbol name
  // Exactly the nine raw values, case-sensitive; anything else is no tab.
  static std::optional<NativeTab> fromRawValue(const QString& rawValue);
};
