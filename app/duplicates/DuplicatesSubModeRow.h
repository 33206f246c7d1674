#pragma once

#include <QWidget>

#include <array>
#include <optional>

class DSSpringValue;
class DuplicatesSubModeButton;
class QGraphicsOpacityEffect;

// The row under the page header: the switch between the exact groups and the folder merge,
// each segment with its count on a small capsule once there is one, and, in the exact-groups
// mode, the hint that leads to the folder pairs once some are known. The segments and the hint
// are buttons; a switch and the hint's coming and going spring.
class DuplicatesSubModeRow : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { exactGroups, folderMerge };
  Q_ENUM(Mode)
  static inline const QString kExactGroupsTitle = QStringLiteral("精确重复组");
  static inline const QString kFolderMergeTitle = QStringLiteral("相似文件夹合并");

  explicit DuplicatesSubModeRow(QWidget* parent = nullptr);

  static QString rawValue(Mode mode);
  static std::optional<Mode> modeFromRawValue(const QString& raw);

  void setCounts(qint64 exactGroups, qint64 folderPairs);
  // Nothing happens for the mode already shown.
  void setMode(Mode mode, bool animated = true);
  Mode mode() const { return mode_; }
  qint64 count() const { return counts_[0]; }
  qint64 pairCount() const { return counts_[1]; }
  bool showsHint() const { return mode_ == Mode::exactGroups && counts_[1] >= 1; }
  // "发现 N 对高度相似文件夹，点击整夹智能合并".
  QString hintText() const;
  DuplicatesSubModeButton* segment(Mode mode) const { return segments_[mode == Mode::exactGroups ? 0 : 1]; }
  DuplicatesSubModeButton* hint() const { return hint_; }
  QRectF segmentRect(Mode mode) const;
  QRectF hintRect() const;
  QSize sizeHint() const override { return {600, 44}; }

 signals:
  void modePicked(Mode mode);
  void hintClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeButtons();
  void syncHint(bool animated);

  std::array<qint64, 2> counts_{0, 0};
  Mode mode_ = Mode::exactGroups;
  std::array<DuplicatesSubModeButton*, 2> segments_{};
  DuplicatesSubModeButton* hint_;
  QGraphicsOpacityEffect* hintFade_;
  DSSpringValue* hintShown_;
};
