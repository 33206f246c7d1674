#pragma once

#include <QAbstractButton>

// The round previous/next button laid over the preview's picture: a chevron on a dark glass
// circle, dimmed while disabled. Takes no focus: the preview is driven by its keys.
class PreviewNavButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kSide = 36;
  PreviewNavButton(const QString& symbol, const QString& help, QWidget* parent = nullptr);
  const QString& symbol() const { return symbol_; }
  QSize sizeHint() const override { return {kSide, kSide}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
};
