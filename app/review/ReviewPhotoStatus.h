#pragma once

#include <QString>

// Where the loading of one review photo stands.
struct ReviewPhotoStatus {
  enum class Kind { idle, loadingLocal, downloadingCloud, cloudUnavailablePreviewOnly, unavailable, ready };
  Kind kind = Kind::idle;
  qreal progress = 0;  // downloadingCloud: 0 … 1
  QString reason;      // unavailable: the display text

  static ReviewPhotoStatus idle() { return {}; }
  static ReviewPhotoStatus loadingLocal() { return {Kind::loadingLocal, 0, {}}; }
  static ReviewPhotoStatus ready() { return {Kind::ready, 0, {}}; }
  static ReviewPhotoStatus downloadingCloud(qreal progress) { return {Kind::downloadingCloud, progress, {}}; }
  static ReviewPhotoStatus cloudUnavailablePreviewOnly() { return {Kind::cloudUnavailablePreviewOnly, 0, {}}; }
  static ReviewPhotoStatus unavailable(const QString& reason) { return {Kind::unavailable, 0, reason}; }
  bool operator==(const ReviewPhotoStatus&) const = default;
};
