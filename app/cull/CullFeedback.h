#pragma once

#include <QString>
#include <QUuid>

// The cull workspace's toast. Every toast has an id of its own, so its timer can tell
// whether it is still the one shown.
struct CullFeedback {
  enum class Kind { success, warning, error, info };

  QUuid id;
  Kind kind = Kind::info;
  QString text;

  CullFeedback() = default;
  CullFeedback(Kind kind, QString text) : id(QUuid::createUuid()), kind(kind), text(std::move(text)) {}

  bool operator==(const CullFeedback&) const = default;
};
