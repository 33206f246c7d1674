#pragma once

#include <QWidget>

class NativeEngine;
class QLabel;
class QPushButton;

// A thin window over the engine: its phase, the library totals and a retry button.
class EngineStatusWindow : public QWidget {
  Q_OBJECT
 public:
  explicit EngineStatusWindow(NativeEngine& engine, QWidget* parent = nullptr);

 private:
  void refresh();

  NativeEngine& engine_;
  QLabel* phaseLabel_;
  QLabel* statsLabel_;
  QLabel* scanLabel_;
  QPushButton* retryButton_;
};
