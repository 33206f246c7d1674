#pragma once

#include <QVariantAnimation>
#include <QWidget>

// Fills the detail area while the core service starts: the application icon breathing over a
// soft accent glow, the status "正在启动本地 AI 摄影引擎…" and a note on what comes next.
class NativeStartupView : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kStatusText = QStringLiteral("正在启动本地 AI 摄影引擎…");
  static inline const QString kNoteText = QStringLiteral("启动完成后自动进入照片库 · 首次启动约需 1 分钟");

  explicit NativeStartupView(QWidget* parent = nullptr);

  // Whether the icon's pulse runs (it starts when the view is first shown).
  bool isAnimating() const { return pulse_.state() == QAbstractAnimation::Running; }
  qreal iconScale() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QRectF emblemRect() const;

  bool animate_ = false;
  QVariantAnimation pulse_;
};
