#pragma once

#include "core/NativeEngine.h"

#include <QString>
#include <QUrl>

// Options of an engine over `baseUrl` that logs into `logFolder` and has no resources, so it
// adopts a service that answers and launches none of its own.
inline NativeEngine::Options engineOptionsOver(const QUrl& baseUrl, const QString& logFolder) {
  NativeEngine::Options options;
  options.baseUrl = baseUrl;
  options.logFile = logFolder + QStringLiteral("/OrvaneNative.log");
  return options;
}
