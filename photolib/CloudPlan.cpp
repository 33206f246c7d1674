/*
 * Reads the cloud settings from a JSON file on each call and matches original file names against
 * their wildcard. A plan that read() returns has a non-empty wildcard, because a file without one
 * counts as no plan at all.
 */
#include "CloudPlan.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace photolib {

bool CloudPlan::holdsOnlyInCloud(const QString& originalFilename) const {
  if (cloudOnly.isEmpty()) return false;
  // The converted expression is anchored at both ends: "cloud-*" matches "Cloud-1.jpg" but not
  // "my-cloud-1.jpg".
  const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(cloudOnly),
                                   QRegularExpression::CaseInsensitiveOption);
  return pattern.match(originalFilename).hasMatch();
}

std::optional<CloudPlan> CloudPlan::current() {
  const QString path = qEnvironmentVariable("ORVANE_PHOTOS_CLOUD");
  if (path.isEmpty()) return std::nullopt;
  return read(path);
}

std::optional<CloudPlan> CloudPlan::read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  if (!document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  CloudPlan plan;
  plan.cloudOnly = object.value(QStringLiteral("cloudOnly")).toString();
  plan.network = object.value(QStringLiteral("network")).toBool(true);
  // A negative delay becomes 0; a missing or non-numeric one becomes 1200.
  plan.downloadMs = std::max(0, object.value(QStringLiteral("downloadMs")).toInt(1200));
  if (plan.cloudOnly.isEmpty()) return std::nullopt;
  return plan;
}

}  // namespace photolib
