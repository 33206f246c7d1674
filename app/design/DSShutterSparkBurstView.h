#pragma once

#include "design/DS.h"
#include "design/DynamicColor.h"

#include <QElapsedTimer>
#include <QList>
#include <QVariantAnimation>
#include <QWidget>

// A one-shot ring of short light streaks that fly out from the centre and fade, fired each
// time the owner's trigger token changes to a value of 1 or more. It never takes a click.
class DSShutterSparkBurstView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFlightMs = 440;
  static constexpr int kLifetimeMs = 480;

  struct Spark {
    qreal angle;  // radians, 0 = straight right
    QColor color;
    qint64 startMs;
  };

  explicit DSShutterSparkBurstView(QWidget* parent = nullptr);

  void setTriggerToken(int token);
  int lastToken() const { return lastToken_; }
  void setColor(DynamicColor color) { color_ = color; }
  void setSparkCount(int count) { sparkCount_ = count; }

  // Adds `count` sparks (none for zero or less); dropped while the view has no size.
  void fire(const QColor& color, int count);
  // How far the sparks fly from the centre.
  qreal travel() const;
  const QList<Spark>& sparks() const { return sparks_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void tick();

  int lastToken_ = 0;
  DynamicColor color_ = DS::Color::accent;
  int sparkCount_ = 12;
  QList<Spark> sparks_;
  QElapsedTimer clock_;
  QVariantAnimation ticker_;
};
