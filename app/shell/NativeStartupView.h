#pragma once

#include <QVariantAnimation>
#include <QWidget>

// Fills the detail area while the core service starts: the application icon breathing over a
// blurred orb, the status pill "正在启动本地 AI 摄影引擎…" and a note on what comes next.
class NativeStartupView : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kStatusText = QStringLiteral("正在启动本地 AI 摄影引擎…");
  static inline const QString kNoteText = QStringLiteral("启动完成后自动进入照片库 · 首次启动约需 1 分钟");

  explicit NativeStartupView(QWidget* parent = nullptr);

  // Whether the icon's pulse runs (it starts when the view is first shown).
  bool isAnimating() const { return pulse_.state() == QAbstractAnimation::Running; }
  // 0.97 at rest, breathing up to 1.03.
  qreal iconScale() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool animate_ = false;
  QVariantAnimation pulse_;
  QWidget* emblem_;
  QWidget* icon_;
  QWidget* pill_;
  QWidget* note_;
};
