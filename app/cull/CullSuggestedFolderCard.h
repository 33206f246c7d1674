#pragma once

#include "CullOverview.h"

#include <QWidget>

#include <functional>

class DSPhotoFolderView;
class NativeCullStore;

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
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHovering(bool hovering);

  CullFolderSuggestion folder_;
  std::function<void()> action_;
  DSPhotoFolderView* view_;
  bool hovering_ = false;
};
