#pragma once

#include "FakeService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// Gallery replies as the service sends them ("api/gallery", "api/search"), the one builder the
// tests over the fake service share.
namespace GalleryJson {

// One stack: "stack_id", "display_photo" ("file_path", "file_name" and, when given,
// "file_size") and "has_raw", plus "raw_info" for a RAW twin.
struct Stack {
  QString id;
  QString path;                    // the display file; empty: "/lib/<id>.jpg"
  std::optional<qint64> fileSize;  // bytes
  QJsonObject displayMore;         // further keys of "display_photo" ("media_type", …)
  QJsonObject rawInfo;             // empty: no RAW twin
  QJsonObject more;                // further keys of the stack ("category", "source", …)
};
QJsonObject stack(const Stack& stack);

// The stacks <prefix><i> for i in [from, from + count), each shaped by `shape` when given.
QJsonArray stacks(const QString& prefix, int from, int count, const std::function<void(Stack&, int)>& shape = {});

// A page: its "stacks", "total_stacks" when given, and further keys ("facets", library totals).
QJsonObject page(const QJsonArray& stacks, std::optional<qint64> totalStacks = std::nullopt,
                 const QJsonObject& more = {});

QByteArray compact(const QJsonObject& object);
// A 200 reply carrying the object.
FakeService::Reply reply(const QJsonObject& object);

}  // namespace GalleryJson
