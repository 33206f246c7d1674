#pragma once

#include "design/DynamicColor.h"

#include <QFont>
#include <QPushButton>

#include <optional>

class DSSpringValue;
class QPainter;
class QVariantAnimation;

// Capsule buttons. Primary: the one main action of a page or sheet (accent gradient, white
// label). Secondary: ordinary and toggle-like actions, accent-tinted while active. Scroll:
// a lighter secondary pill for rows of buttons inside scroll views.
// The pill is exactly `pillHeight` high for layouts; its shadow reaches beyond that.
// Buttons take no keyboard focus: the pages that hold them are keyboard-driven (a sheet or a
// popover that lets them take it gets the focus ring drawn). A disabled
// pill of any kind is drawn muted (DSDisabledReason gives it its reason), but for a busy one:
// its work is why it cannot be pressed, and it keeps its look (the view dims it if it wants).
class DSPillButton : public QPushButton {
  Q_OBJECT
 public:
  enum class Kind { Primary, Secondary, Scroll };

  DSPillButton(Kind kind, const QString& text, QWidget* parent = nullptr);
  static DSPillButton* primary(const QString& text, QWidget* parent = nullptr, qreal height = 30);
  static DSPillButton* secondary(const QString& text, QWidget* parent = nullptr, qreal height = 30, bool active = false);
  static DSPillButton* scroll(const QString& text, QWidget* parent = nullptr, qreal height = 28, bool active = false);

  Kind kind() const { return kind_; }
  qreal pillHeight() const { return height_; }
  void setPillHeight(qreal height);
  bool isActive() const { return active_; }
  void setActive(bool active);
  // A symbol before the title (system symbol name), or none.
  void setSymbol(const QString& name);
  // A secondary pill tinted with a colour of its own (a red stop, say): tinted fill and border,
  // label in the tint.
  void setTint(const std::optional<DynamicColor>& tint);
  // A capsule in colours a view gives it (the review deck's palette, which follows a switch
  // of its own): its fill, a stroke drawn inside and the label's ink; none: the kind's.
  struct Face {
    QColor fill;
    QColor stroke;
    qreal strokeWidth = 0.7;
    QColor ink;
  };
  void setFace(const std::optional<Face>& face);
  const std::optional<Face>& face() const { return face_; }
  // Borderless: the label alone (secondary, or the tint), a faint fill only while pressed.
  void setBorderless(bool borderless);
  bool isBorderless() const { return borderless_; }
  // While busy a small spinner turns in the symbol's place.
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }

  QRectF pillRect() const;
  QFont labelFont() const;
  qreal horizontalPadding() const { return padding_ ? *padding_ : kind_ == Kind::Primary ? 13 : 12; }
  // A label font and side padding of the pill's own where a view names them (a compact stop
  // pill, a larger hero label); none: the kind's.
  void setLabelFont(const std::optional<QFont>& font);
  void setHorizontalPadding(std::optional<qreal> padding);
  // 0 at rest, 1 fully pressed; springs between the two.
  qreal pressProgress() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The capsule's fill for the kind and state; returns the colour of the label over it.
  QColor paintFill(QPainter& p, const QRectF& pill, qreal radius, qreal pressed) const;
  void updateRoom();
  void animatePress(bool down);
  qreal labelWidth() const;

  Kind kind_;
  qreal height_;
  bool active_ = false;
  QString symbol_;
  bool busy_ = false;
  bool borderless_ = false;
  std::optional<DynamicColor> tint_;
  std::optional<Face> face_;
  std::optional<QFont> labelFont_;
  std::optional<qreal> padding_;
  QVariantAnimation* spin_ = nullptr;
  DSSpringValue* press_;
};
