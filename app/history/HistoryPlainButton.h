#pragma once

#include "design/DynamicColor.h"

#include <QAbstractButton>
#include <QVariantAnimation>

// A plain (borderless, unfilled) button of the history sheets and the task center: an optional
// symbol, or a small spinner in its place while busy, then the title, all in one colour; the
// accent makes it a link. It takes the focus from the keyboard, never from a click.
class HistoryPlainButton : public QAbstractButton {
  Q_OBJECT
 public:
  HistoryPlainButton(const QString& title, const QString& symbol, const DynamicColor& tone, const QFont& font,
                     QWidget* parent = nullptr);

  void setSymbol(const QString& symbol);
  const QString& symbol() const { return symbol_; }
  void setTone(const DynamicColor& tone);
  // A spinner in place of the symbol.
  void setBusy(bool busy);
  bool isBusy() const { return spin_.state() == QAbstractAnimation::Running; }
  void setSymbolSide(qreal side);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString symbol_;
  DynamicColor tone_;
  qreal symbolSide_;
  bool hovered_ = false;
  QVariantAnimation spin_;
};
