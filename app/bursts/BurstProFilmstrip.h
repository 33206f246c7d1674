#pragma once

#include <QWidget>

class BurstProCullingView;
class BurstThumbSource;
class QLabel;
class QScrollArea;
class ThumbnailLoader;

// The bottom bar of pro culling: every frame of the group as a small thumbnail, marked as
// reference (pin), kept (check) and focused (accent border); a click focuses the frame. It
// does not follow the focus by itself. Beside it, the keys.
class BurstProFilmstrip : public QWidget {
  Q_OBJECT
 public:
  static constexpr QSize kItemSize{78, 56};
  static constexpr int kItemSpacing = 8;
  static inline const QString cheatLine =
      QStringLiteral("←/→ 切图 · P/回车 保留 · X 移出/不留 · R 设参考 · Z 1:1 · Ctrl+Z 撤销 · Esc 返回");

  explicit BurstProFilmstrip(BurstProCullingView& view, ThumbnailLoader* loader = nullptr, QWidget* parent = nullptr);

  void refresh();

  struct Item {
    QString path;
    QString tooltip;
    bool kept = false;
    bool reference = false;
    bool focused = false;
  };
  const QList<Item>& items() const;
  // The item's rectangle in the strip's row, and the row itself (for clicks in tests).
  QRect itemRect(int index) const;
  QWidget& row() const;
  QScrollArea& scrollArea() const { return *scroll_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class Row;
  BurstProCullingView& view_;
  BurstThumbSource* thumbs_;
  QScrollArea* scroll_;
  Row* row_;
  QLabel* cheat_;
};
