#pragma once

#include "design/DynamicColor.h"

#include <QString>
#include <QWidget>

#include <functional>

class HistoryPlainButton;

// A feedback row of the history sheet: a symbol, a text of up to two lines and a close button
// ("xmark"), on its colour at 0.08; below it, optional item lines (conflicts, failures). Its
// height follows its width.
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
  // The text as shown at the banner's width: at most two lines.
  QStringList shownText() const;
  HistoryPlainButton* closeButton() const { return close_; }
  void dismiss();

  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitHeight();
  qreal rowHeight(int width) const;
  QStringList textLines(int width) const;
  std::vector<QStringList> itemLines(int width) const;

  std::function<void()> onDismiss_;
  HistoryPlainButton* close_;
  QString icon_;
  DynamicColor color_ = DynamicColor::fixed(Qt::red);
  QString text_;
  std::vector<Line> lines_;
};
