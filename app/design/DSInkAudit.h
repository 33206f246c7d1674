#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <vector>

class QWidget;

// Reads the texts of a window as they are painted: each visible label, button and text field
// with its ink laid over the ground painted under it, measured as a contrast ratio. A text in
// the other appearance's ink (dark on dark, light on light) reads near 1:1.
class DSInkAudit {
 public:
  struct Reading {
    QString where;  // the widget's class and object names, and its ancestors'
    QString text;
    QRect rect;     // in the window
    QColor ink;     // laid over the ground
    QColor ground;
    double ratio = 0;
    double needed = 0;  // by the ink: 4.5 the label colour, 3 secondary, 1.5 faint or disabled, 1.3 a colour of its own
  };

  // The texts of `window` that read below what they need.
  static std::vector<Reading> faults(QWidget* window);
  // Every text read, passing or not.
  static std::vector<Reading> readings(QWidget* window);

  // The contrast ratio of two opaque colours (1 … 21).
  static double contrast(const QColor& a, const QColor& b);
  // `ink` laid over an opaque `ground`.
  static QColor over(const QColor& ink, const QColor& ground);
};
