#pragma once

#include <QSet>
#include <QString>

// The stars the user gives local photos, kept across launches as the display paths under
// "orvane.review.starredPaths.v1".
namespace ReviewLocalStarStore {
inline const QString kKey = QStringLiteral("orvane.review.starredPaths.v1");
QSet<QString> load();
void save(const QSet<QString>& paths);
}  // namespace ReviewLocalStarStore
