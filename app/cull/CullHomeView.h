#pragma once

#include "CullFolderPreviewSheet.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class CullHeroFolderDropView;
class DSActivitySpinner;
class NativeCullStore;
class QScrollArea;
class QVBoxLayout;

// The cull tab while no session is open: the hero with its folder drop target, the recent
// sessions, the suggested shooting folders and the workflow. Every way of choosing a folder
// (open panel, drop, a folder card, "从最近拍摄开始") previews it and then shows the folder
// preview sheet, from which a session is created.
class CullHomeView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRecentLimit = 8;
  static constexpr int kFolderLimit = 12;

  explicit CullHomeView(NativeCullStore& store, QWidget* parent = nullptr);

  void chooseFolder();
  // Previews the folder, then shows the sheet whatever came of it.
  QCoro::Task<> openPreview(QString path);

  // The hero's photos: the first three covers found across all suggested folders.
  QStringList heroCoverPaths() const;
  std::optional<QString> preferredDirectory() const;
  int shownSessionCount() const;
  int shownFolderCount() const;
  bool offersLatestShoot() const;
  CullFolderPreviewSheet* previewSheet() const { return sheet_; }
  CullHeroFolderDropView* dropTarget() const { return drop_; }
  QScrollArea& scrollArea() const { return *scroll_; }

  // The strip's hover look of the card at `index` while `hovered` is marked: scale and lift.
  struct HoverLook {
    qreal scale;
    qreal lift;
    int order;
  };
  static HoverLook hoverLook(int index, std::optional<int> hovered);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  QWidget* makeHero();
  QWidget* makeStrip(bool sessions);
  QWidget* makeWorkflow();
  QWidget* section(const QString& title, const QString& subtitle, QWidget* content);
  void presentSheet();

  NativeCullStore& store_;
  DSActivitySpinner* spinner_;
  QScrollArea* scroll_;
  QWidget* column_ = nullptr;
  CullHeroFolderDropView* drop_ = nullptr;
  QPointer<CullFolderPreviewSheet> sheet_;
};
