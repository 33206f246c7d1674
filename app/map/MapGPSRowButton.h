#pragma once

#include "design/DS.h"

#include <QAbstractButton>

#include <optional>

// A clickable row of the studio's lists: a symbol (alone or in a small circle), a title with
// an optional chip after it, an optional subtitle under it, and at the right a badge or a
// symbol. The AI clue candidates and the place search results are made of it.
class MapGPSRowButton : public QAbstractButton {
  Q_OBJECT
 public:
  struct Content {
    QString symbol;
    DynamicColor symbolInk = DS::Color::accent;
    std::optional<DynamicColor> symbolCircle;  // a 24-pt circle behind the symbol
    qreal symbolSide = 12;
    QString title;
    QFont titleFont = DS::Font::system(11.5, QFont::DemiBold);
    QString chip;  // after the title
    DynamicColor chipInk = DS::System::secondaryLabel;
    DynamicColor chipFill = DS::System::secondaryLabel;
    QString subtitle;
    QString badge;  // at the right
    QString trailingSymbol;  // at the right, when no badge
    DynamicColor rowFill = DynamicColor{{1, 1, 1, 0}, {0, 0, 0, 0}};
    qreal paddingH = 10;
    qreal paddingV = 6.5;
    qreal spacing = 8;
  };

  explicit MapGPSRowButton(Content content, QWidget* parent = nullptr);
  const Content& content() const { return content_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  qreal leading() const;
  QFont subtitleFont() const { return DS::Font::system(9.5); }
  QFont chipFont() const { return DS::Font::system(8.5, QFont::DemiBold); }

  Content content_;
  bool hovered_ = false;
};
