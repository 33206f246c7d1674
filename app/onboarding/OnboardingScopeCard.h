#pragma once

#include <QAbstractButton>

// One scan scope on the scope page: the whole card is the button; the selected one is
// accent-tinted with an accent border.
class OnboardingScopeCard : public QAbstractButton {
  Q_OBJECT
 public:
  OnboardingScopeCard(const QString& icon, const QString& title, const QString& tag, const QString& detail,
                      bool selected, QWidget* parent = nullptr);
  bool isSelected() const { return selected_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}

 private:
  bool selected_;
};
