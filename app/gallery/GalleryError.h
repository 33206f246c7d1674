#pragma once

#include <QString>

// Why a gallery request failed: an HTTP status other than 200 (-1 when no HTTP reply came),
// an address that could not be formed, or anything else with its own description (a
// failed transfer, an unreadable body). text() gives what the gallery shows.
struct GalleryError {
  enum class Kind { http, badURL, other };
  Kind kind = Kind::other;
  int status = -1;
  QString description;

  static GalleryError http(int status) { return {Kind::http, status, {}}; }
  static GalleryError badURL() { return {Kind::badURL, -1, {}}; }
  static GalleryError other(QString description) { return {Kind::other, -1, std::move(description)}; }
  // A reply whose body is not the record it should hold.
  static GalleryError unreadable();

  QString text() const;
};
