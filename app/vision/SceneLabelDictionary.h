#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// Short Chinese words for English scene labels: 99 fixed entries.
class SceneLabelDictionary {
 public:
  // The entries in table order (the order that decides between several contained keys).
  static const std::vector<std::pair<QString, QString>>& entries();

  // Lower-cased, "_" read as a blank; an exact key first, else the first key in table order
  // that the label contains ("sea shore" → 海岸), else "".
  static QString translate(const QString& label);
  // The words of the labels in order, without empty results and repeats (first one stays).
  static QStringList translate(const QStringList& labels);
};
