#pragma once

#include "CullOverview.h"

#include <QWidget>

#include <functional>

class DSPhotoFolderView;
class NativeCullStore;
class QPainter;

// One suggested shooting folder on the home page, drawn as a photo folder with its counts and
// latest shooting date; it opens while the pointer is over it. A click runs the given action.
class CullSuggestedFolderCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 196;
  static constexpr int kHeight = 196;

  CullSuggestedFolderCard(const NativeCullStore& store, CullFolderSuggestion folder, std::function<void()> action,
                          QWidget* parent = nullptr);

  const CullFolderSuggestion& folder() const { return folder_; }
  bool isHovering() const { return hovering_; }
  DSPhotoFolderView& folderView() const { return *view_; }

  static QString countText(const CullFolderSuggestion& folder);
  static std::optional<QString> dateText(const QString& latest);
  static QString displayName(const CullFolderSuggestion& folder);
  static QString pathText(const QString& folderPath, const QString& home);

 signals:
  void hoverChanged(bool hovered);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  class Caption;
  void setHovering(bool hovering);
  void paintCaptions(QPainter& painter) const;

  CullFolderSuggestion folder_;
  std::function<void()> action_;
  DSPhotoFolderView* view_;
  QWidget* caption_;
  bool hovering_ = false;
};
