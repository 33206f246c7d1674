#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QSpacerItem;

// The bar at the top of a workspace page or a larger sheet: an accent icon tile, the title
// with an optional badge, an optional one-line subtitle, and trailing controls on the right.
// Empty texts count as absent.
class NativePageHeader : public QWidget {
  Q_OBJECT
 public:
  NativePageHeader(const QString& icon, const QString& title, const QString& subtitle = {}, const QString& badge = {},
                   QWidget* parent = nullptr);

  void setIcon(const QString& symbol);
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  void setBadge(const QString& badge);
  // Adds a control to the trailing group (8 apart, vertically centred).
  void addTrailing(QWidget* widget);

  // Where the parts are, for views that align to them.
  QRectF iconTileRect() const;
  QRectF badgeRect() const;
  QRectF identityRect() const;
  QRect trailingRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void relayout();
  qreal titleLineHeight() const;
  qreal textColumnHeight() const;

  QString icon_, title_, subtitle_, badge_;
  QHBoxLayout* layout_;
  QSpacerItem* identity_;
  QHBoxLayout* trailingLayout_;
};
