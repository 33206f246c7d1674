#include "CullAIVerdict.h"

namespace cullverdict {

QString rawValue(CullAIVerdict verdict) {
  switch (verdict) {
    case CullAIVerdict::select:
      return QStringLiteral("select");
    case CullAIVerdict::alternative:
      return QStringLiteral("alternative");
    case CullAIVerdict::cantTell:
      return QStringLiteral("cantTell");
    case CullAIVerdict::reject:
      return QStringLiteral("reject");
    case CullAIVerdict::unanalyzed:
      break;
  }
  return QStringLiteral("unanalyzed");
}

std::optional<CullAIVerdict> fromRaw(const QString& raw) {
  for (CullAIVerdict v : {CullAIVerdict::select, CullAIVerdict::alternative, CullAIVerdict::cantTell,
                          CullAIVerdict::reject, CullAIVerdict::unanalyzed}) {
    if (rawValue(v) == raw) return v;
  }
  return std::nullopt;
}

QString title(CullAIVerdict verdict) {
  switch (verdict) {
    case CullAIVerdict::select:
      return QStringLiteral("建议保留");
    case CullAIVerdict::alternative:
      return QStringLiteral("备选");
    case CullAIVerdict::cantTell:
      return QStringLiteral("待确认");
    case CullAIVerdict::reject:
      return QStringLiteral("建议淘汰");
    case CullAIVerdict::unanalyzed:
      break;
  }
  return QStringLiteral("未复核");
}

QString icon(CullAIVerdict verdict) {
  switch (verdict) {
    case CullAIVerdict::select:
      return QStringLiteral("checkmark.seal.fill");
    case CullAIVerdict::alternative:
      return QStringLiteral("rectangle.stack");
    case CullAIVerdict::cantTell:
      return QStringLiteral("questionmark.circle.fill");
    case CullAIVerdict::reject:
      return QStringLiteral("xmark.circle.fill");
    case CullAIVerdict::unanalyzed:
      break;
  }
  return QStringLiteral("circle.dashed");
}

DynamicColor tint(CullAIVerdict verdict) {
  switch (verdict) {
    case CullAIVerdict::select:
      return DynamicColor({0.188f, 0.820f, 0.345f, 1}, {0.204f, 0.780f, 0.349f, 1});
    case CullAIVerdict::alternative:
      return DynamicColor({0.039f, 0.518f, 1, 1}, {0, 0.478f, 1, 1});
    case CullAIVerdict::cantTell:
      return DynamicColor({1, 0.624f, 0.039f, 1}, {1, 0.584f, 0, 1});
    case CullAIVerdict::reject:
      return DynamicColor({1, 0.271f, 0.227f, 1}, {1, 0.231f, 0.188f, 1});
    case CullAIVerdict::unanalyzed:
      break;
  }
  return DynamicColor({0.557f, 0.557f, 0.576f, 1}, {0.557f, 0.557f, 0.576f, 1});
}

}  // namespace cullverdict
