#pragma once

#include <QToolButton>

// A button of the window toolbar: a symbol, and a title beside it when it has one, on a
// capsule that shows under the pointer and while its menu is open. Painted from the design
// tokens at paint time, so it follows the appearance. Takes no keyboard focus.
class NativeToolbarButton : public QToolButton {
  Q_OBJECT
 public:
  NativeToolbarButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

  const QString& symbol() const { return symbol_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString symbol_;
  bool hovered_ = false;
};
