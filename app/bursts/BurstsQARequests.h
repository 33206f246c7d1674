#pragma once

#include <QString>

// The QA probe's look at pro culling, posted through the notification hub: "mode" = "pro"
// (with "layout" = "compare" or "survey", and both assists on) or "browse".
namespace BurstsQARequests {
inline const QString proModeRequested = QStringLiteral("OrvaneQABurstsProModeRequested");
}  // namespace BurstsQARequests
