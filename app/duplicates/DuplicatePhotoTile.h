#pragma once

#include "DuplicatePhotoItem.h"

#include <QImage>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class CenteredPillBadge;
class DuplicateTextLabel;
class DuplicateTileButton;

// One file of a duplicate group in its card: the thumbnail with a badge for its role (kept,
// backup, copy in a backup the user keeps, redundant), an optional badge counting the copies
// without a tile, name, size and pixels, and its folder as a button. A redundant copy, and a
// copy in a kept backup (for the user's own pick), also carry a Trash button. Clicks only go
// to the callbacks its card sets.
class DuplicatePhotoTile : public QWidget {
  Q_OBJECT
 public:
  enum class Role { master, backup, keptBackup, duplicate };
  // "保留母本", "保留备份", "备份副本", "重复副本".
  static QString roleText(Role role);
  static constexpr int kThumbHeight = 136;

  explicit DuplicatePhotoTile(QWidget* parent = nullptr);

  // `location` names the copy's folder, enough of it to tell it from the group's other copies.
  void configure(const DuplicatePhotoItem& item, const QString& location, Role role,
                 const std::optional<QString>& extraCountBadge,
                 const QUrl& thumbURL, std::function<void()> onPreview, std::function<void()> onReveal,
                 std::function<void()> onTrashSingle);
  // Forgets the thumbnail and any load on its way (a hidden tile keeps none running).
  void clearThumbnail();

  bool isKeepRole() const { return isKeepRole_; }
  const QUrl& currentURL() const { return currentURL_; }
  const QImage& thumbnail() const { return thumbnail_; }
  DuplicateTileButton* trashButton() const { return trashBtn_; }
  DuplicateTileButton* folderButton() const { return folderBtn_; }
  CenteredPillBadge* roleBadge() const { return roleBadge_; }
  CenteredPillBadge* extraBadge() const { return extraBadge_; }
  DuplicateTextLabel* nameLabel() const { return nameLabel_; }
  DuplicateTextLabel* metaLabel() const { return metaLabel_; }
  QRect thumbRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void layoutParts();
  void applyRoleColors();
  void setThumbnail(const QImage& image);
  // The thumbnail filling the box (aspect fill), at the screen's pixel density.
  const QPixmap& scaledThumbnail();
  QCoro::Task<> loadThumbnail(QUrl url, quint64 generation);

  CenteredPillBadge* roleBadge_;
  CenteredPillBadge* extraBadge_;
  DuplicateTileButton* trashBtn_;
  DuplicateTextLabel* nameLabel_;
  DuplicateTextLabel* metaLabel_;
  DuplicateTileButton* folderBtn_;
  bool isKeepRole_ = false;
  QUrl currentURL_;
  QImage thumbnail_;
  QPixmap scaled_;  // the thumbnail cut to the box, made once per image and box size
  quint64 loadGeneration_ = 0;
  std::function<void()> onPreview_;
  std::function<void()> onReveal_;
  std::function<void()> onTrashSingle_;
};
