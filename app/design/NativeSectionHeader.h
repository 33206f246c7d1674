#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QSpacerItem;

// Titles a section inside a page: an optional accent eyebrow line, the title, an optional
// subtitle and trailing controls level with the last text line. Without an eyebrow the
// subtitle follows the title on its baseline; with one (even an empty one, which draws
// nothing) it gets a line of its own. No padding or background: the page places it.
class NativeSectionHeader : public QWidget {
  Q_OBJECT
 public:
  NativeSectionHeader(std::optional<QString> eyebrow, const QString& title, const QString& subtitle = {},
                      QWidget* parent = nullptr);

  void setEyebrow(std::optional<QString> eyebrow);
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  void addTrailing(QWidget* widget);

  struct TextLayout {
    QRectF eyebrow;   // empty when there is no eyebrow line
    QRectF title;
    QRectF subtitle;  // empty when there is no subtitle
    qreal titleBaseline = 0;
    qreal subtitleBaseline = 0;
  };
  // Where the texts go, relative to the header's top-left.
  TextLayout textLayout() const;
  QRect trailingRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void relayout();
  QSizeF textSize() const;

  std::optional<QString> eyebrow_;
  QString title_, subtitle_;
  QHBoxLayout* layout_;
  QSpacerItem* text_;
  QHBoxLayout* trailingLayout_;
};
