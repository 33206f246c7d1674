#pragma once

#include <QWidget>

class DSPillButton;
class LumenDimensionSwitcher;
class NativeLumenAtlasStore;
class QLabel;

// The yearbook's header: title and tag, the library totals, the dimension chips and the
// poster export button, on a thin material with a hairline below.
class LumenAtlasHeaderBar : public QWidget {
  Q_OBJECT
 public:
  explicit LumenAtlasHeaderBar(NativeLumenAtlasStore& store, QWidget* parent = nullptr);

  // "<n> 次快门凝结 · <size> 本地图库记忆光谱 · 100% 离线光学绘制"
  QString totalsText() const;
  DSPillButton* exportButton() const { return export_; }
  LumenDimensionSwitcher* switcher() const { return switcher_; }

 signals:
  void exportRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  NativeLumenAtlasStore& store_;
  QLabel* title_;
  QLabel* tag_;
  QLabel* totals_;
  LumenDimensionSwitcher* switcher_;
  DSPillButton* export_;
};
