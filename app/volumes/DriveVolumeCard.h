#pragma once

#include "volumes/DriveRecords.h"

#include <QWidget>

#include <functional>

class DSActivitySpinner;
class DSPillButton;
class DSScaleFadeEffect;
class DSSpringValue;
class QToolButton;
class QLabel;

// One volume of the drive overview: identity and state, capacity, index statistics, the
// last index, a running scan's progress, the role control and the scan, stop and eject
// buttons. It reports every action through its callbacks; the page connects them to the store.
class DriveVolumeCard : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    DriveVolume volume;
    bool scanning = false;
    double scanProgress = 0;
    bool ejecting = false;
    bool savingRole = false;
    bool roleEditDisabled = false;
  };
  struct Callbacks {
    std::function<void(DriveRole)> onRoleChange;
    std::function<void()> onScan;
    std::function<void()> onStop;
    std::function<void()> onEject;
  };

  explicit DriveVolumeCard(Callbacks callbacks, QWidget* parent = nullptr);
  void setInputs(const Inputs& inputs);
  const Inputs& inputs() const { return inputs_; }

  // What the card shows, for tests and the page.
  QString scanButtonText() const;
  QString roleText() const;
  bool roleMenuShown() const;
  bool scanButtonShown() const;
  bool stopButtonShown() const;
  bool ejectShown() const;
  bool ejectEnabled() const;
  // "42%" for the progress row.
  static QString percentText(double progress);
  // The used share the capacity bar shows now: it eases to the volume's when that changes.
  double shownUsedRatio() const;
  // The card as drawn now: dimmed when the volume is away, a little larger under the pointer.
  qreal drawnOpacity() const;
  qreal drawnScale() const;
  DSPillButton* stopButton() const { return stop_; }
  DSPillButton* ejectButton() const { return eject_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void relayout();
  int contentHeight() const;

  Callbacks callbacks_;
  Inputs inputs_;
  bool hovering_ = false;
  bool shown_ = false;
  DSSpringValue* hover_;
  DSSpringValue* used_;
  DSScaleFadeEffect* effect_;
  QToolButton* roleMenu_;
  QLabel* roleLabel_;
  DSPillButton* scan_;
  DSPillButton* stop_;
  DSPillButton* eject_;
  DSActivitySpinner* ejecting_;
};
