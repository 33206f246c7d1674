#pragma once

#include <QColor>

// The light and dark colours of every part of the app wheel, which draws its own panel,
// tiles, buttons and veil rather than the design tokens' surfaces.
class AppWheelTheme {
 public:
  enum class Variant { light, dark };

  explicit constexpr AppWheelTheme(Variant variant) : variant_(variant) {}
  // The variant of the program's appearance now.
  static AppWheelTheme system();

  Variant variant() const { return variant_; }
  bool isDark() const { return variant_ == Variant::dark; }

  QColor panelBackground() const;
  QColor panelBorder() const;
  QColor sheenTop() const;
  QColor sheenBottom() const;
  QColor filename() const;
  QColor wellFill() const;
  QColor wellBorder() const;
  QColor divider() const;
  QColor actionText() const;
  QColor actionHover() const;
  QColor moreFill() const;
  QColor moreBorder() const;
  QColor moreTint() const;
  QColor shadow() const;
  QColor veilTint() const;
  QColor veilBlur() const;
  // How opaque the focus veil becomes.
  qreal veilTargetAlpha() const { return isDark() ? 0.6 : 0.42; }

  bool operator==(const AppWheelTheme&) const = default;

 private:
  QColor pick(const QColor& light, const QColor& dark) const { return isDark() ? dark : light; }
  Variant variant_;
};
