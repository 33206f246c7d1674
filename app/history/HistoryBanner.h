#pragma once

#include "design/DynamicColor.h"

#include <QString>
#include <QWidget>

#include <functional>

// A feedback row of the history sheet: a symbol, a text of up to two lines and a close
// cross, on its colour at 0.08; below it, optional item lines (conflicts, failures).
class HistoryBanner : public QWidget {
  Q_OBJECT
 public:
  struct Line {
    QString text;
    DynamicColor color;
  };

  explicit HistoryBanner(std::function<void()> onDismiss, QWidget* parent = nullptr);

  void present(const QString& icon, DynamicColor color, const QString& text, std::vector<Line> lines = {});
  const QString& text() const { return text_; }
  const QString& icon() const { return icon_; }
  const std::vector<Line>& lines() const { return lines_; }
  QRectF dismissRect() const;
  void dismiss();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onDismiss_;
  QString icon_;
  DynamicColor color_ = DynamicColor::fixed(Qt::red);
  QString text_;
  std::vector<Line> lines_;
};
