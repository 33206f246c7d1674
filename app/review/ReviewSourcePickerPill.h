#pragma once

#include "ReviewSourceMode.h"

#include <QWidget>

#include <array>
#include <functional>

class DSSpringValue;
class QAbstractButton;

// The deck's source switch: "本地" and "系统相册" side by side on the deck's glass capsule, the
// chosen one on a warm capsule. Choosing the other springs the warm capsule across; choosing
// the chosen one does nothing.
class ReviewSourcePickerPill : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kHelp = QStringLiteral("切换去留来源：本地图库（自动排除未连接硬盘）或系统相册");

  explicit ReviewSourcePickerPill(QWidget* parent = nullptr);

  // What the deck has chosen; animated when it moves from one to the other.
  void setSelection(ReviewSourceMode mode, bool animated);
  ReviewSourceMode selection() const { return selection_; }
  void setLightMode(bool light);
  QAbstractButton* button(ReviewSourceMode mode) const;
  // How far the warm capsule stands towards the system library, 0 to 1.
  qreal position() const;
  QSize sizeHint() const override;

 signals:
  void picked(ReviewSourceMode mode);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  ReviewSourceMode selection_ = ReviewSourceMode::local;
  bool light_ = false;
  std::array<QAbstractButton*, 2> buttons_{};
  DSSpringValue* position_;
};
