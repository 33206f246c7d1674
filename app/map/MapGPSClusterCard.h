#pragma once

#include "MissingGPSRecords.h"
#include "design/DSAccessibleItems.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QWidget>

class DSSpringValue;

// One cluster of photos without GPS: cover, time, count, confidence badge, reason and where
// its files lie; when opened, a toolbar and a grid of photo tiles with check marks, and the
// position controls below. Painted in one piece so that hundreds of cards scroll smoothly.
class MapGPSClusterCard : public QWidget, public DSAccessibleItemSource {
  Q_OBJECT
 public:
  static constexpr int kClosedGridLimit = 24;
  static constexpr int kExpandedGridLimit = 60;

  explicit MapGPSClusterCard(MissingGPSCluster cluster, QWidget* parent = nullptr);
  const MissingGPSCluster& cluster() const { return cluster_; }
  // Open: the card of the selected cluster. Its section springs in and out and the card's height
  // follows; off screen or with reduced motion the card is at once what it becomes.
  void setOpen(bool open);
  // Shows up to 60 photos instead of 24 (from 25 photos on).
  void setExpanded(bool expanded);
  bool isExpanded() const { return expanded_; }
  bool isOpen() const { return open_; }
  // The checked photos, the focused one, how many a write takes and whether all are checked.
  void setMarks(const QSet<QString>& selected, const QString& focused, int writeCount = 0, bool whole = false);
  void setThumbnail(const QString& path, const QImage& image);
  // The position controls shown below the grid while the card is open; the card does not own
  // them (nullptr: none).
  void setControls(QWidget* controls);
  QWidget* controls() const { return controls_; }
  // The paths whose thumbnails the card shows now.
  QStringList visiblePaths() const;

  // Where things are, for clicks and tests.
  qreal headerHeight() const;
  QRectF selectAllRect() const;
  QRectF expandRect() const;
  QRectF filmRect() const;  // empty for a system photo library cluster
  // Where the toolbar's count stands; on a narrow card it wraps onto more lines.
  QRectF countRect() const;
  QRectF tileRect(int index) const;
  QRectF markRect(int index) const;
  // The toolbar's count, "已选 N/M 张 · 空格大图".
  QString toolbarText() const;
  // The selection of the opened section, 0 closed to 1 open (springs).
  qreal openProgress() const;
  // Still drawing its section on the way shut.
  bool isClosing() const;
  // The last change of the marks and of the focus, 0 just changed to 1 settled (springs).
  qreal markProgress() const;
  qreal focusProgress() const;

  // For assistive technology: the header that opens and closes the card, the toolbar's
  // actions, and per shown photo its tile (focus) and its check mark.
  std::vector<DSAccessibleItem> accessibleItems() const override;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {340, heightForWidth(340)}; }

 signals:
  void toggled(const QString& clusterID);
  void photoClicked(const QString& path);
  void photoMarkClicked(const QString& path);
  void photoDoubleClicked(const QString& path);
  void selectAllClicked();
  void filmImportClicked();
  void expandToggled();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The toolbar's row: the count, the film button, a flexible space, expand and select-all,
  // 6 apart. When they do not fit, the count and the expand text wrap into what is left.
  struct ToolbarLayout {
    QRectF count;
    QStringList countLines;
    QRectF film;
    QRectF expand;
    QStringList expandLines;
    QRectF selectAll;
    qreal height = 0;
  };
  ToolbarLayout toolbarLayout() const;
  QString expandText() const;
  bool canExpand() const { return cluster_.photos.size() > size_t(kClosedGridLimit); }
  int shownPhotos() const;
  qreal tileSide(qreal width) const;
  qreal toolbarTop() const;
  qreal gridTop() const;
  int gridBottom(int width) const;
  int openHeight(int width) const;
  bool sectionLaidOut() const { return open_ || isClosing(); }
  qreal sectionScale() const;
  void placeControls();
  void openingStep();
  void fadeControls();
  void keepControlsPicture();
  bool animates() const;
  int tileAt(const QPointF& at) const;
  void paintHeader(QPainter& p);
  void paintSection(QPainter& p);
  QString headerName() const;

  MissingGPSCluster cluster_;
  std::optional<GPSSourceLocationSummary> location_;
  bool open_ = false;
  bool expanded_ = false;
  QSet<QString> selected_;
  QString focused_;
  int writeCount_ = 0;
  bool whole_ = false;
  QHash<QString, QImage> thumbs_;
  QPointer<QWidget> controls_;
  // The controls as they were when the card began to close: the live ones may already sit in
  // the card that opened instead.
  QPixmap closingControls_;
  QRect closingControlsAt_;
  DSSpringValue* opening_;
  // A mark that changed pops into its new look; the focus outline moves across to its tile.
  DSSpringValue* marking_;
  DSSpringValue* focusing_;
  QSet<QString> changedMarks_;
  QString previousFocus_;
};
