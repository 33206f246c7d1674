#pragma once

#include "CullViewMode.h"

#include <QWidget>

class CullShortcutSettings;
class NativeCullStore;

// The thin bar under an open session: the mode's icon, a hint quoting the configured keys,
// and the session's review counts.
class CullStatusBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 30;

  CullStatusBar(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent = nullptr);

  static QString modeSymbol(CullViewMode mode);
  static QString hint(CullViewMode mode, const CullShortcutSettings& shortcuts);
  static QString keyboardSummary(const CullShortcutSettings& shortcuts);
  // The count texts with their colours' roles, in order; empty without a session.
  QStringList countTexts() const;

  QSize sizeHint() const override { return {600, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  NativeCullStore& store_;
  CullShortcutSettings& shortcuts_;
};
