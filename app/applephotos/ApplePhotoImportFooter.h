#pragma once

#include "applephotos/ApplePhotoGroup.h"
#include "applephotos/ApplePhotoItem.h"

#include <QWidget>

#include <optional>
#include <vector>

class DSActivitySpinner;
class DSPillButton;
class NativeApplePhotosStore;
class QPushButton;
class ToneLabel;

// The bottom bar of the Photos-gap page: how much of the list is loaded, the running import's
// count, the store's notice and error, and the import buttons. The primary button follows the
// user's focus: the selection, else the handed-over set, else the opened group, else everything.
class ApplePhotoImportFooter : public QWidget {
  Q_OBJECT
 public:
  // What the page shows now.
  struct Context {
    std::vector<ApplePhotoItem> selectedItems;  // visible and selected, in grid order
    std::optional<QString> activeGroupID;
    std::optional<ApplePhotoGroup> activeGroup;
    std::optional<qint64> visibleTotal;
    QString gridCountText;
    QString allImportTitle;
  };
  enum class Target { Selection, Handoff, Group, All };
  struct Primary {
    Target target = Target::All;
    QString title;
    bool enabled = false;
    bool offersImportAll = false;  // the secondary "全部导入" pill
  };
  static Primary primary(const NativeApplePhotosStore& store, const Context& context);
  static QString statusText(const NativeApplePhotosStore& store, const Context& context);

  explicit ApplePhotoImportFooter(NativeApplePhotosStore& store, QWidget* parent = nullptr);
  void refresh(Context context);

  DSPillButton* primaryButton() const { return primary_; }
  DSPillButton* importAllButton() const { return importAll_; }
  DSPillButton* stopButton() const { return stop_; }
  QPushButton* loadMoreLink() const { return loadMore_; }
  QString statusLine() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void importPrimary();

  NativeApplePhotosStore& store_;
  Context context_;
  DSActivitySpinner* spinner_;
  ToneLabel* status_;
  QPushButton* loadMore_;
  ToneLabel* notice_;
  ToneLabel* error_;
  DSPillButton* stop_;
  DSPillButton* importAll_;
  DSPillButton* primary_;
};
