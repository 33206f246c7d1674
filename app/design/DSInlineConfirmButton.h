#pragma once

#include "core/Clock.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class DSSpringValue;

// A two-step button for destructive actions: the first click arms it (white on red, a
// warning sign, the confirmation title and a round cancel button beside it), a second click
// within 3.6 s confirms; otherwise it disarms by itself. Each arming restarts the 3.6 s.
class DSInlineConfirmButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr Clock::Duration kDisarmAfter{3600};

  DSInlineConfirmButton(const QString& title, const QString& confirmTitle, const QString& icon = QStringLiteral("trash"),
                        QWidget* parent = nullptr, Clock& clock = Clock::system());

  bool isArmed() const { return armed_; }
  // Whether the change between resting and armed has come to rest.
  bool isSettled() const;
  // Only the main button is disabled; the cancel button keeps working.
  void setActionDisabled(bool disabled);
  bool isActionDisabled() const { return disabled_; }

  // Where the two buttons are now (the cancel button is empty while resting).
  QRectF mainButtonRect() const;
  QRectF cancelButtonRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void confirmed();
  void armedChanged(bool armed);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum class Target { None, Main, Cancel };
  Target targetAt(QPointF pos) const;
  void clickMain();
  void cancel();
  void arm();
  void setArmed(bool armed);
  QCoro::Task<> disarmLater(quint64 ticket);
  qreal mainWidth(bool armed) const;
  QFont titleFont() const;

  QString title_;
  QString confirmTitle_;
  QString icon_;
  Clock& clock_;
  bool armed_ = false;
  bool disabled_ = false;
  quint64 resetTicket_ = 0;  // a newer ticket cancels the pending disarm
  Target pressed_ = Target::None;
  DSSpringValue* armedProgress_;
};
