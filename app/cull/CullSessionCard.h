#pragma once

#include "CullOverview.h"

#include "design/DSAccessibleItems.h"

#include <QWidget>

class CullPhotoImage;
class DSSpringValue;
class NativeCullStore;

// One recent session on the home page: cover, state, counts and review progress. A click
// opens the session through the store.
class CullSessionCard : public QWidget, public DSAccessibleItemSource {
  Q_OBJECT
 public:
  static constexpr int kWidth = 238;
  static constexpr int kCoverHeight = 118;
  static constexpr int kHeight = 208;

  CullSessionCard(NativeCullStore& store, CullSessionSummary session, QWidget* parent = nullptr);

  const CullSessionSummary& session() const { return session_; }
  void setHovered(bool hovered);
  bool isHovered() const { return hovered_; }

  QString statusText() const { return session_.isHandedOff() ? QStringLiteral("已交接") : QStringLiteral("进行中"); }
  QString actionText() const { return session_.isHandedOff() ? QStringLiteral("已交接") : QStringLiteral("继续"); }
  // "RAW+JPEG 12", empty without RAW files.
  QString rawTag() const;
  // The meta row's pieces: date, "·", photo count, and the reviewed count when any.
  QStringList metaTexts() const;
  void open();
  // One button for assistive technology; its press opens the session as a click does.
  std::optional<DSAccessibleItem> accessibleSelf() const override;
  bool accessibleChildWidgetsHidden() const override { return true; }
  // The cover's zoom now: it springs to 1.065 while hovered.
  qreal coverZoom() const;

 signals:
  void hoverChanged(bool hovered);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  NativeCullStore& store_;
  CullSessionSummary session_;
  CullPhotoImage* cover_;
  QWidget* overlay_;
  bool hovered_ = false;
  DSSpringValue* zoom_;
};
