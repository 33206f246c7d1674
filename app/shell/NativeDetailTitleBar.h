#pragma once

#include <QWidget>

// The top strip of the detail column: the window's navigation title and its subtitle.
class NativeDetailTitleBar : public QWidget {
  Q_OBJECT
 public:
  explicit NativeDetailTitleBar(QWidget* parent = nullptr);

  void setTitles(const QString& title, const QString& subtitle);
  const QString& title() const { return title_; }
  const QString& subtitle() const { return subtitle_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  QString subtitle_;
};
