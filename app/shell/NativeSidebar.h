#pragma once

#include "NativeSidebarRows.h"

#include <QWidget>

class NativeDockMagnificationList;
class NativeEngine;
class SidebarStorageFooter;

// The left column of the main window: the brand, the workspace list, the library's top
// sources and its scenes, and a card with the library totals. It decides nothing itself: the
// main window hands it the selection and the gallery's state and hears the chosen row.
class NativeSidebar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinimumWidth = 220;
  static constexpr int kIdealWidth = 248;
  static constexpr int kMaximumWidth = 300;

  explicit NativeSidebar(NativeEngine& engine, QWidget* parent = nullptr);

  void setState(const NativeSidebarState& state);
  const NativeSidebarState& state() const { return state_; }
  // The statistics every figure comes from.
  const NativeStats& statsInUse() const;

  NativeDockMagnificationList* workspaceList() const { return workspaces_; }
  NativeDockMagnificationList* sourceList() const { return sources_; }
  NativeDockMagnificationList* categoryList() const { return categories_; }
  SidebarStorageFooter* footer() const { return footer_; }

  QSize sizeHint() const override { return {kIdealWidth, 700}; }

 signals:
  void tabChosen(NativeTab tab);
  void sourceChosen(const QString& id);
  void categoryChosen(const QString& id);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  QWidget* section(const QString& title, NativeDockMagnificationList* list);

  NativeEngine& engine_;
  NativeSidebarState state_;
  NativeDockMagnificationList* workspaces_;
  NativeDockMagnificationList* sources_;
  NativeDockMagnificationList* categories_;
  SidebarStorageFooter* footer_;
};
