#pragma once

#include <QWidget>

#include <optional>
#include <vector>

class DSInlineAIStatusPill;
class DSPillButton;
class GalleryChipStrip;
class GalleryHoverMagnificationEffect;
class NativeGalleryStore;
class NativeTabsRoleFilterControl;
class QLabel;
class QStackedLayout;

// The strip under the scan bar. Without a search: the browse-mode switch, the tool buttons
// (photographs only, RAW only, AI scene run, batch selection), the chips of the mode and,
// while a scene run goes or left a message, its status pill. While searching: what is
// searched, how many stacks matched, the button that ends the search and three tools.
// Every control calls one store operation.
class NativeGalleryFilterBar : public QWidget {
  Q_OBJECT
 public:
  explicit NativeGalleryFilterBar(NativeGalleryStore& store, QWidget* parent = nullptr);

  // The buttons of one layout: photographs only, RAW only, AI scene (filter layout only), batch.
  struct Tools {
    DSPillButton* photo = nullptr;
    DSPillButton* raw = nullptr;
    DSPillButton* ai = nullptr;
    DSPillButton* batch = nullptr;
  };

  bool isSearchLayout() const;
  const Tools& filterTools() const { return filterTools_; }
  const Tools& searchTools() const { return searchTools_; }
  GalleryChipStrip& chipStrip() const { return *chips_; }
  // The tool of the filter layout under the pointer: 0 photographs only, 1 RAW, 2 AI, 3 batch.
  std::optional<int> hoveredToolIndex() const { return hoveredTool_; }
  // How the tool at `index` of the filter layout is swollen.
  GalleryHoverMagnificationEffect& toolMagnification(int index) const;
  NativeTabsRoleFilterControl& modeSwitch() const { return *modeSwitch_; }
  bool isAIStatusShown() const;
  // How far the AI status row has come in: 0 gone, 1 all there.
  qreal aiStatusReveal() const;
  DSInlineAIStatusPill& aiStatus() const { return *aiStatus_; }
  QLabel& searchTitle() const { return *searchTitle_; }
  QLabel& searchCount() const { return *searchCount_; }
  DSPillButton& clearSearchButton() const { return *clearSearch_; }

  // Texts of the tools, from the store's state.
  static QString photographyTitle(bool photographyOnly, qint64 hiddenStacks);
  static QString aiTitle(bool running, double progress);
  static QString aiToolTip(bool running);
  static bool aiEnabled(bool running, qint64 unclassified);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Tools makeTools(bool withAI);
  void refresh();
  void refreshTools(const Tools& tools);
  void setHoveredTool(std::optional<int> index);
  void fitHeight();
  class AIRevealRow;

  NativeGalleryStore& store_;
  QStackedLayout* layouts_;
  QWidget* filterLayout_;
  QWidget* searchLayout_;
  NativeTabsRoleFilterControl* modeSwitch_;
  GalleryChipStrip* chips_;
  AIRevealRow* aiRow_;
  DSInlineAIStatusPill* aiStatus_;
  QLabel* searchTitle_;
  QLabel* searchCount_;
  DSPillButton* clearSearch_;
  Tools filterTools_;
  Tools searchTools_;
  std::vector<DSPillButton*> magnifiedTools_;
  std::optional<int> hoveredTool_;
};
