#pragma once

#include <QString>

#include <functional>

class QPushButton;
class QWidget;

// What the system-album dialogs of this module (the access prompt, the privacy settings) are
// built with. The module lies below the design system, so the program hands them its pill
// buttons and its alert box when it starts; without them (this module's own tests) they use
// Qt's plain ones.
class PhotoDialogKit {
 public:
  enum class Emphasis { primary, secondary };
  using ButtonMaker = std::function<QPushButton*(const QString& title, Emphasis emphasis)>;
  using Alert = std::function<void(QWidget* parent, const QString& title, const QString& detail)>;

  static void install(ButtonMaker buttons, Alert alert);
  static QPushButton* button(const QString& title, Emphasis emphasis, QWidget* parent);
  // A warning over `parent` that only informs.
  static void warn(QWidget* parent, const QString& title, const QString& detail);
};
