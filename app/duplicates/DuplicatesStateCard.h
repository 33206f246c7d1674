#pragma once

#include <QWidget>

class DSPillButton;
class DuplicatesSpinner;

// What the exact-groups content shows without groups: the loading placeholder (a notice
// over three grey rows of tiles), the error card with "重试" under its wrapped message, or
// the empty card. Its height follows its width, so that a scroll view can hold it.
class DuplicatesStateCard : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { loading, error, empty };

  explicit DuplicatesStateCard(QWidget* parent = nullptr);

  void present(Kind kind, const QString& message = {});
  Kind kind() const { return kind_; }
  const QString& message() const { return message_; }
  DSPillButton* retryButton() const { return retry_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 signals:
  void retryRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRectF contentRect() const;
  qreal messageHeight(qreal cardWidth) const;
  void placeChildren();

  Kind kind_ = Kind::loading;
  QString message_;
  DSPillButton* retry_;
  DuplicatesSpinner* spinner_;
};
