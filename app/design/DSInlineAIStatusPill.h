#pragma once

#include <QWidget>

#include <optional>

class DSFluidOrbView;
class DSOdometerCounter;

// A compact capsule for a running AI job: a spinning orb, the status text and, while the job
// runs and its progress is known, the percentage.
class DSInlineAIStatusPill : public QWidget {
  Q_OBJECT
 public:
  explicit DSInlineAIStatusPill(const QString& text = {}, std::optional<double> progress = std::nullopt,
                                bool isRunning = true, QWidget* parent = nullptr);

  void setText(const QString& text);
  void setProgress(std::optional<double> progress);
  void setRunning(bool running);

  QString text() const { return text_; }
  // The whole percentage shown for a fraction: 0 below zero, 100 above one.
  static int percent(double progress);
  // The percentage while it shows, e.g. "42%".
  std::optional<QString> percentText() const;
  const DSFluidOrbView& orb() const { return *orb_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool showsPercent() const { return progress_.has_value() && running_; }
  QFont textFont() const;
  void relayout();

  QString text_;
  std::optional<double> progress_;
  bool running_;
  DSFluidOrbView* orb_;
  DSOdometerCounter* percent_;
};
