#pragma once

#include <QWidget>

class DSSpringValue;

// The studio's status message: an error (it names "失败", "请先" or "未授予") in the danger
// colour with an exclamation mark, anything else in the success colour with a check, on a
// wash of the same colour. It slides in from the top with a fade and leaves the same way.
class MapGPSStatusBanner : public QWidget {
  Q_OBJECT
 public:
  explicit MapGPSStatusBanner(QWidget* parent = nullptr);

  static bool isError(const QString& message);
  // Empty: the banner leaves.
  void setMessage(const QString& message);
  QString message() const { return message_; }
  bool isErrorShown() const { return isError(message_); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF textRect(qreal width) const;

  QString message_;
  DSSpringValue* shown_;
};
