#pragma once

#include "design/SidebarDockItem.h"

#include <QHash>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class DSSpringValue;
class NativeDockMagnificationList;
class QAbstractButton;
class QGraphicsDropShadowEffect;
class QShortcut;
class QVariantAnimation;

// The map's floating toolbox: a 46-point glass orb that grows from its bottom trailing corner
// into a panel listing four tools (trip archive, GPS completion, hand-drawn memory map, walk
// playback) in the shell's magnifying dock list. Beside the folded orb a pill tells of photos
// still without GPS and opens GPS completion directly. Choosing a tool folds the panel first;
// Esc folds it too. A tool with nothing to work on yet (no trips, no located days), or that the
// program does not have, only folds the panel; its row says why when pointed at.
class MapFloatingGlassOrbMenu : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    int archiveTripCount = 0;
    std::optional<QString> missingGPSBadgeText;
    bool isGPSTagging = false;
    bool isPlaying = false;
    bool isCompact = false;
    bool hasDays = false;
    // The map's photos or their positions are still being read: an empty map may fill yet.
    bool isReading = false;
  };
  std::function<void()> onOpenArchive, onOpenGPSDirect, onToggleGPS, onOpenStudio, onTogglePlayback;

  static constexpr int kOrb = 46;
  static constexpr int kExpandedWidth = 258;
  static constexpr int kBadgeWidth = 196;
  static constexpr double kCollapsedScale = 0.52;

  explicit MapFloatingGlassOrbMenu(QWidget* parent = nullptr);
  ~MapFloatingGlassOrbMenu() override;

  void setInputs(const Inputs& inputs);
  // Off with a reason until the tool exists; ids "archive", "gps", "studio", "play".
  void setToolUnavailable(const QString& id, const QString& reason);
  void activateTool(const QString& id);
  void expand();
  void collapse();
  bool isExpanded() const { return expanded_; }

  // The four rows of the dock list, in order.
  std::vector<SidebarDockItem> dockItems() const;
  static int expandedHeight();
  // The size the menu settles at for its state; size() is on its way there while it springs.
  QSize targetSize() const;

  // For tests and the layout.
  QString toolTitle(const QString& id) const;
  bool toolEnabled(const QString& id) const;
  // Why a tool does nothing yet; empty while it can act.
  QString toolHint(const QString& id) const;
  QString orbSymbol() const;
  QString toolSymbol(const QString& id) const;
  bool toolSelected(const QString& id) const;
  bool showsBadge() const;
  // The collapsed look carries the accent tint; the orb its dot; the orb's symbol pulses.
  bool accentTinted() const;
  bool showsStatusDot() const;
  bool isPulsing() const;
  const Inputs& inputs() const { return inputs_; }
  NativeDockMagnificationList& dockList() { return *dock_; }
  // 0 folded, 1 open; between while it springs.
  qreal expansion() const;

 signals:
  void sizeChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void layoutFrame();
  void paintPanelSnapshot(QPainter& p, qreal progress) const;

  Inputs inputs_;
  bool expanded_ = false;
  QWidget* panel_;
  NativeDockMagnificationList* dock_;
  QWidget* dockButtons_;  // one accessible button per row, over the rows
  QHash<QString, QAbstractButton*> toolButtons_;
  QAbstractButton* orb_;
  QAbstractButton* badge_;
  QHash<QString, QString> unavailable_;
  QShortcut* escape_;
  DSSpringValue* expansion_;
  DSSpringValue* badgeShown_;
  QVariantAnimation* pulse_;
  QGraphicsDropShadowEffect* shadow_;
  QPixmap panelShot_;  // the panel as drawn open, scaled while it springs
  bool applying_ = false;
};
