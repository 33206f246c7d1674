#pragma once

#include <QString>
#include <QUuid>

// One short-lived banner of the gallery: the outcome of a Trash move or another action.
// Every banner has an id of its own, so a timer can tell whether its banner is still shown.
struct GalleryFeedback {
  enum class Kind { success, warning, error, info };

  QUuid id;
  Kind kind = Kind::info;
  QString text;

  GalleryFeedback() = default;
  GalleryFeedback(Kind kind, QString text) : id(QUuid::createUuid()), kind(kind), text(std::move(text)) {}

  bool operator==(const GalleryFeedback&) const = default;
};
