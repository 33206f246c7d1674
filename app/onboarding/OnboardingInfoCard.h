#pragma once

#include <QWidget>

#include <QString>
#include <QVariantAnimation>

class QPainter;
class QTextLayout;

// A read-only card of the guide's pages: a symbol and a title (side by side, or the symbol on
// a line of its own), an optional accent pill, and a paragraph that wraps, on the standard
// card surface. Cards that grow under the pointer scale about their centre, unless the
// program reduces motion. Clicks do nothing.
class OnboardingInfoCard : public QWidget {
  Q_OBJECT
 public:
  struct Style {
    qreal iconSize = 13;
    qreal titleSize = 13;
    bool iconOnOwnLine = false;
    qreal spacing = 7;
    qreal detailSize = 11;
    qreal lineSpacing = 2.2;
    int detailMaxLines = 0;  // 0: as many as it needs
    int padding = 13;
    qreal minHeight = 118;  // the card's, padding included
    qreal hoverScale = 1;   // 1: no hover effect
  };
  // Around the card inside the widget, for the card's growth under the pointer.
  static constexpr int kRoom = 3;
  // The shortcuts page's card, with its space-bar pill.
  static Style shortcutStyle();
  // The safety page's card.
  static Style highlightStyle();
  // The overview page's workspace tile.
  static Style workspaceStyle();

  OnboardingInfoCard(const Style& style, const QString& icon, const QString& title, const QString& detail,
                     const QString& pill = {}, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  const QString& detail() const { return detail_; }
  // The scale drawn now.
  qreal scale() const { return scale_; }
  // Whether the scale is on its way to another value.
  bool isScaling() const { return scaleAnimation_.state() == QAbstractAnimation::Running; }
  bool isHovered() const { return hovered_; }
  // The paragraph's lines at the card's width, as drawn (the last one elided when cut).
  QStringList detailLines() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Lines {
    QStringList text;
    qreal height = 0;
  };
  Lines layoutDetail(qreal width) const;
  qreal contentHeight(qreal width) const;
  qreal headerHeight() const;
  qreal pillHeight() const;
  void setHovered(bool hovered);
  QRectF cardRect() const;

  Style style_;
  QString icon_;
  QString title_;
  QString detail_;
  QString pill_;
  bool hovered_ = false;
  qreal scale_ = 1;
  QVariantAnimation scaleAnimation_;
};
