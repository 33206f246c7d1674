#pragma once

#include "DuplicateExactGroup.h"

#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class CenteredCapsuleActionView;
class CenteredPillBadge;
class DuplicatePhotoTile;

// One row of the duplicates table: a card with the group's title ("完全相同 · 共 C 份[ · P 份备份
// 已保护]"), the space its cleanup frees, the button that moves all its redundant copies to the
// Trash, and up to five tiles: the kept copy, up to three backups, then redundant copies. The
// card only reports requests through its callbacks. Cards are reused row after row.
class DuplicateGroupCellView : public QWidget {
  Q_OBJECT
 public:
  static inline const QString reuseID = QStringLiteral("DuplicateGroupCellView");
  static constexpr int kTileCount = 5;

  explicit DuplicateGroupCellView(QWidget* parent = nullptr);

  void configure(const DuplicateExactGroup& group, const QUrl& baseURL, bool isCleaning,
                 std::function<void(const DuplicatePhotoItem&)> onPreview, std::function<void(const QString&)> onReveal,
                 std::function<void(const QStringList&)> onTrashPaths);
  void setCleaningDisabled(bool disabled);
  // Asks for every redundant copy of the group.
  void cleanGroupClicked();

  static QString titleFor(const DuplicateExactGroup& group);
  static QString buttonTitleFor(const DuplicateExactGroup& group);

  const std::optional<DuplicateExactGroup>& currentGroup() const { return currentGroup_; }
  const QString& title() const { return title_; }
  QRect cardRect() const;
  CenteredCapsuleActionView* cleanGroupButton() const { return cleanGroupButton_; }
  CenteredPillBadge* savePill() const { return savePill_; }
  DuplicatePhotoTile* tile(int index) const { return tiles_[size_t(index)]; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutParts();

  CenteredPillBadge* savePill_;
  CenteredCapsuleActionView* cleanGroupButton_;
  std::array<DuplicatePhotoTile*, kTileCount> tiles_{};
  QString title_;
  qreal titleWidth_ = 120;
  std::optional<DuplicateExactGroup> currentGroup_;
  std::function<void(const QStringList&)> onTrashPaths_;
};
