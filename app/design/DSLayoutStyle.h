#pragma once

#include <QMargins>
#include <QProxyStyle>

// Lets a widget paint a shadow around its visible shape while layouts place the shape only:
// the widget is larger than its layout cell by `room` on each side, the way the platform
// styles give focus rings and shadows space. Works for buttons and frames.
class DSLayoutStyle : public QProxyStyle {
  Q_OBJECT
 public:
  static void giveRoom(QWidget* widget, const QMargins& room);
  static QMargins room(const QWidget* widget);

  QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;

 private:
  DSLayoutStyle() = default;
  static DSLayoutStyle* shared();
};
