#pragma once

#include "design/SidebarDockItem.h"

#include "core/NativeStats.h"
#include "core/NativeTab.h"
#include "gallery/GalleryFilterMode.h"

#include <vector>

// What the sidebar shows, as the root view hands it over.
struct NativeSidebarState {
  NativeTab selectedTab = NativeTab::gallery;
  QString selectedSource = QStringLiteral("ALL");
  QString selectedCategory = QStringLiteral("ALL");
  GalleryFilterMode filterMode = GalleryFilterMode::camera;
  bool isSearching = false;
  NativeStats fallbackStats;  // the gallery's own totals
  bool isShowingSnapshot = false;
  bool photographyOnly = false;
  bool isAISceneRunning = false;

  bool operator==(const NativeSidebarState&) const = default;
};

// The sidebar's three row lists and their icon rules.
class NativeSidebarRows {
 public:
  static inline const QString kAll = QStringLiteral("ALL");

  // The gallery's own totals while it shows the snapshot or photographs only, else the engine's.
  static const NativeStats& statsInUse(const NativeSidebarState& state, const NativeStats& engineStats);

  static std::vector<SidebarDockItem> workspaceItems(const NativeSidebarState& state, const NativeStats& stats);
  // "全部来源" and the four largest sources; "其他" is never listed.
  static std::vector<SidebarDockItem> sourceItems(const NativeSidebarState& state, const NativeStats& stats);
  // "全部照片" and every scene by count; "聊天与分享" is never listed.
  static std::vector<SidebarDockItem> categoryItems(const NativeSidebarState& state, const NativeStats& stats);

  static QString sourceIcon(const QString& name);
  static QString categoryIcon(const QString& name);
};
