#pragma once

#include <QList>
#include <QString>

// One step of the first-run guide: its page index, symbol, title and one-line summary.
struct NativeOnboardingStepSummary {
  int id = 0;
  QString icon;
  QString title;
  QString detail;
};

// The guide's six steps, read by the guide's dots and by the settings window's outline.
class NativeOnboardingCatalog {
 public:
  static constexpr int kPageCount = 6;
  static constexpr int kLastPage = kPageCount - 1;
  static const QList<NativeOnboardingStepSummary>& steps();
};
