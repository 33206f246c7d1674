#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;

// The pill at the right of the map's header: while the GPS or AI reading runs, a small progress
// bar and the job's "读取 GPS n / N"; otherwise the archive's size, "N 天有路线 · 共 … 天 · … 张".
class MapHeaderPill : public QFrame {
  Q_OBJECT
 public:
  explicit MapHeaderPill(QWidget* parent = nullptr);

  // fraction 0…1; barWidth 62 for the GPS reading, 54 for the AI reading.
  void showProgress(double fraction, int barWidth, const QString& label);
  void showSummary(qint64 routeDays, qint64 totalDays, qint64 totalPhotos);

  QString text() const;
  bool showsProgress() const;
  // The bar's value in thousandths.
  int progressValue() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void restyle();

  QProgressBar* bar_;
  QLabel* symbol_;
  QLabel* main_;
  QLabel* dot_;
  QLabel* detail_;
  bool tinted_ = false;
  bool restyling_ = false;
  bool styled_ = false;
};
