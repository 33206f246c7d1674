#pragma once

#include "applephotos/ApplePhotoGroup.h"

#include "design/DSSurfaceFrame.h"

#include <optional>
#include <vector>

class DSOdometerCounter;
class DSPillButton;
class DSSwitch;
class NativeApplePhotosStore;

// The summary at the top of the Photos-gap page: how many local photos can still go into the
// system photo library, where most of them are, and how much is matched already; its button
// imports everything (and stops a running import), its switch skips RAW files.
class ApplePhotoGapHeroCard : public DSSurfaceFrame {
  Q_OBJECT
 public:
  explicit ApplePhotoGapHeroCard(NativeApplePhotosStore& store, QWidget* parent = nullptr);
  // The button's label when idle: "全部导入" or "全部导入 N 张", as the page names it.
  void refresh(const QString& allImportTitle);
  DSPillButton* importButton() const { return import_; }
  DSSwitch* rawSwitch() const { return raw_; }
  // The importable count as it rolls to its value; hidden while the count is unknown.
  DSOdometerCounter* countView() const { return count_; }

  // "张可补进系统相册" with RAW files skipped, else "张还没进系统相册".
  static QString titleSuffix(bool skipsRAW);
  // The largest month and the largest folder, the larger first; or why there is none yet.
  static QString breakdown(const std::vector<ApplePhotoGroup>& months, const std::vector<ApplePhotoGroup>& folders,
                           std::optional<qint64> importCount, bool skipsRAW);
  // The match bar's filled width in a track of `trackWidth`: never thinner than a sliver.
  static qreal matchWidth(qreal trackWidth, int matchedPercent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static constexpr int kActionsWidth = 178;
  static constexpr int kMetricsWidth = 112;
  QRectF card() const { return surfaceRect(); }
  // The top of the title row's line and its height.
  qreal titleTop() const;
  qreal titleLine() const;
  void place();

  NativeApplePhotosStore& store_;
  DSOdometerCounter* count_;
  DSPillButton* import_;
  DSSwitch* raw_;
};
