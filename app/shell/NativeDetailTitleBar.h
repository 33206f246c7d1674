#pragma once

#include <QWidget>

// The top strip of the detail column: the window's navigation title and its subtitle, and
// the toolbar at its trailing end.
class NativeDetailTitleBar : public QWidget {
  Q_OBJECT
 public:
  explicit NativeDetailTitleBar(QWidget* parent = nullptr);

  void setTitles(const QString& title, const QString& subtitle);
  // Placed at the trailing end, vertically centred; the titles end before it.
  void setTrailingWidget(QWidget* widget);
  QWidget* trailingWidget() const { return trailing_; }
  const QString& title() const { return title_; }
  const QString& subtitle() const { return subtitle_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  QString subtitle_;
  QWidget* trailing_ = nullptr;
};
