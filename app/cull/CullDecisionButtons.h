#pragma once

#include <QWidget>

class CullShortcutSettings;
class NativeCullStore;

// Three buttons that flag the current photo kept, rejected or unflagged, each showing its key.
class CullDecisionButtons : public QWidget {
  Q_OBJECT
 public:
  struct Button {
    QString title, symbol, flag;
  };
  static const Button kButtons[3];

  CullDecisionButtons(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent = nullptr);

  // The button of that flag is drawn active: the current photo has exactly that flag.
  bool isActive(int index) const;
  QString keyText(int index) const;
  QRectF buttonRect(int index) const;
  void press(int index);

  QSize sizeHint() const override { return {300, 58}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  NativeCullStore& store_;
  CullShortcutSettings& shortcuts_;
};
