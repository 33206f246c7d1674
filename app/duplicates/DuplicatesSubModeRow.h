#pragma once

#include <QWidget>

// The row under the page header that names the mode on screen: the exact groups, with their
// count on a small capsule once there is one.
class DuplicatesSubModeRow : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kExactGroupsTitle = QStringLiteral("精确重复组");

  explicit DuplicatesSubModeRow(QWidget* parent = nullptr);

  void setCount(qint64 count);
  qint64 count() const { return count_; }
  QSize sizeHint() const override { return {600, 44}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qint64 count_ = 0;
};
