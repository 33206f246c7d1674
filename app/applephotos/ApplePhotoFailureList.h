#pragma once

#include "applephotos/ApplePhotoImportFailure.h"

#include <QAbstractScrollArea>
#include <QRectF>

#include <functional>
#include <vector>

// The failed files of an import report, painted row by row as they scroll into view (a
// journal with thousands of failures opens at once): name with its category badge, the
// message wrapped over as many lines as it needs, the folder, and a pill that shows the file
// in the file manager.
class ApplePhotoFailureList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // A row with a one-line message; longer messages make their rows taller.
  static constexpr int kRowHeight = 64;
  static constexpr int kRowSpacing = 6;

  explicit ApplePhotoFailureList(QWidget* parent = nullptr);
  void setFailures(std::vector<ApplePhotoImportFailure> failures);
  const std::vector<ApplePhotoImportFailure>& failures() const { return failures_; }
  std::function<void(const QString& path)> onReveal;

  QRect rowRect(int index) const;     // viewport coordinates
  // The wrapped message's box inside a row (viewport coordinates).
  QRectF messageRect(int index) const;
  QRect revealRect(int index) const;  // the pill of a row
  int rowsPainted() const { return rowsPainted_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void updateRange();
  void measureRows();
  int rowAt(int contentY) const;
  qreal textWidth() const;

  std::vector<ApplePhotoImportFailure> failures_;
  std::vector<int> tops_;  // each row's top in content coordinates, then the content's end
  int rowsPainted_ = 0;
};
