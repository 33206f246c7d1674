#pragma once

#include "design/DS.h"

#include <QAbstractButton>
#include <QFont>
#include <QVariantAnimation>

#include <optional>

class DSSpringValue;

// A painted button of the GPS studio: a symbol and a title on a capsule or rounded
// rectangle, in a fill, an outline and an ink given by design tokens. The one-click day write,
// the film import, the two pick modes and the write button are made of it. Takes no keyboard
// focus; its hover help is also its accessible description.
class MapGPSCapsuleButton : public QAbstractButton {
  Q_OBJECT
 public:
  struct Look {
    DynamicColor ink = DS::Color::accent;
    DynamicColor fill = DS::Color::accentSoft;
    std::optional<DynamicColor> stroke;
    qreal strokeWidth = 0.7;
    QFont font = DS::Font::system(9.5, QFont::DemiBold);
    qreal symbolSide = 9.5;
    qreal height = 20;
    qreal horizontalPadding = 7;
    qreal cornerRadius = -1;  // below 0: a capsule
    qreal disabledOpacity = 0.45;
    bool stretches = false;  // as wide as the layout gives, the label centred
  };

  MapGPSCapsuleButton(QString symbol, const QString& title, Look look, QWidget* parent = nullptr);

  void setLook(const Look& look);
  const Look& look() const { return look_; }
  void setSymbol(const QString& symbol);
  QString symbol() const { return symbol_; }
  // A white spinner in place of the symbol, e.g. while a write runs.
  void setSpinning(bool on);
  bool isSpinning() const { return spinning_; }
  // The symbol drawn larger (the saved seal).
  void setSymbolScale(qreal scale);
  void setHelp(const QString& help);
  // Changes of the fill spring between the old and the new colour.
  void setFillMotion(std::optional<DSAnimation> motion) { fillMotion_ = std::move(motion); }
  // Changes of enabled made while a motion is set spring between the dimmed and the full look.
  void setEnabledMotion(std::optional<DSAnimation> motion) { enabledMotion_ = std::move(motion); }
  // The opacity the button is drawn with now.
  qreal drawnOpacity() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  qreal labelWidth() const;

  QString symbol_;
  Look look_;
  bool spinning_ = false;
  qreal symbolScale_ = 1;
  QVariantAnimation spin_;
  std::optional<DSAnimation> fillMotion_;
  QColor fillFrom_;
  DSSpringValue* fillBlend_;
  std::optional<DSAnimation> enabledMotion_;
  DSSpringValue* lit_;
};
