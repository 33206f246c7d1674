#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QShortcut;
class QToolButton;

// The map's floating toolbox: a 46-point orb that opens into a panel of four tools (trip archive,
// GPS completion, hand-drawn memory map, walk playback). Choosing a tool closes the panel first;
// Esc closes it too. A tool that has nothing to work on yet (no trips, no located days), or that
// the program does not have, stays visible but off, saying why beneath its title.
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

  explicit MapFloatingGlassOrbMenu(QWidget* parent = nullptr);

  void setInputs(const Inputs& inputs);
  // Off with a reason until the tool exists; ids "archive", "gps", "studio", "play".
  void setToolUnavailable(const QString& id, const QString& reason);
  void activateTool(const QString& id);
  void expand();
  void collapse();
  bool isExpanded() const { return expanded_; }

  // For tests and the layout.
  QString toolTitle(const QString& id) const;
  bool toolEnabled(const QString& id) const;
  // Why a tool is off, shown beneath it; empty while it can act.
  QString toolHint(const QString& id) const;
  QString orbSymbol() const;
  // The symbol beside a tool's title, and whether the tool is the one at work now.
  QString toolSymbol(const QString& id) const;
  bool toolSelected(const QString& id) const;
  bool showsBadge() const;
  const Inputs& inputs() const { return inputs_; }

 signals:
  void sizeChanged();

 private:
  void refresh();

  Inputs inputs_;
  bool expanded_ = false;
  QWidget* panel_;
  QToolButton* orb_;
  QToolButton* collapse_;
  QWidget* divider_;
  QLabel* sparkle_;
  QPushButton* badge_;
  QHash<QString, QPushButton*> tools_;
  QHash<QString, QLabel*> hints_;
  QHash<QString, QString> unavailable_;
  QShortcut* escape_;
};
