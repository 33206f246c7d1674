/*
 * Turns an eye judgement into its raw text, its Chinese label and its tint, and reads the raw text
 * back by comparing it with what rawValue returns.
 */
#include "EyeOpennessJudgement.h"

#include "design/DS.h"

QString EyeOpennessJudgements::rawValue(EyeOpennessJudgement judgement) {
  switch (judgement) {
    case EyeOpennessJudgement::openReference: return QStringLiteral("openReference");
    case EyeOpennessJudgement::suspectedClosed: return QStringLiteral("suspectedClosed");
    // Leaves the switch for the shared return below, so a value outside the three cases also reads
    // as undetermined.
    case EyeOpennessJudgement::undetermined: break;
  }
  return QStringLiteral("undetermined");
}

std::optional<EyeOpennessJudgement> EyeOpennessJudgements::fromRawValue(const QString& rawValue) {
  // This list is written by hand: a new case must be added here too, or its raw text will not be
  // read back.
  for (auto j : {EyeOpennessJudgement::openReference, EyeOpennessJudgement::suspectedClosed,
                 EyeOpennessJudgement::undetermined}) {
    if (EyeOpennessJudgements::rawValue(j) == rawValue) return j;
  }
  return std::nullopt;
}

QString EyeOpennessJudgements::label(EyeOpennessJudgement judgement) {
  switch (judgement) {
    case EyeOpennessJudgement::openReference: return QStringLiteral("眼部睁开（参考）");
    case EyeOpennessJudgement::suspectedClosed: return QStringLiteral("疑似闭眼（参考）");
    case EyeOpennessJudgement::undetermined: break;
  }
  return QStringLiteral("未判定");
}

DynamicColor EyeOpennessJudgements::tint(EyeOpennessJudgement judgement) {
  switch (judgement) {
    case EyeOpennessJudgement::openReference: return DS::Color::success;
    case EyeOpennessJudgement::suspectedClosed: return DS::System::orange;
    case EyeOpennessJudgement::undetermined: break;
  }
  return DS::System::secondaryLabel;
}
