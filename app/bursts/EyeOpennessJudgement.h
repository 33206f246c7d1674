#pragma once

#include "design/DynamicColor.h"

#include <QString>

#include <optional>

// The portrait aid's cautious opinion of one face's eyes; every label says it is a reference.
enum class EyeOpennessJudgement { openReference, suspectedClosed, undetermined };

class EyeOpennessJudgements {
 public:
  static QString rawValue(EyeOpennessJudgement judgement);
  static std::optional<EyeOpennessJudgement> fromRawValue(const QString& rawValue);
  // "眼部睁开（参考）", "疑似闭眼（参考）", "未判定".
  static QString label(EyeOpennessJudgement judgement);
  static DynamicColor tint(EyeOpennessJudgement judgement);
};
