/*
 * Builds gallery JSON from the inside out: stack() makes one object, stacks() numbers and shapes
 * several, page() wraps them, and reply() serialises the result as a 200 for FakeService.
 */
#include "GalleryJson.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace GalleryJson {

QJsonObject stack(const Stack& stack) {
  const QString path = stack.path.isEmpty() ? "/lib/" + stack.id + ".jpg" : stack.path;
  // The caller's extra keys go in first, so a fixed key written below wins over one of the same
  // name.
  QJsonObject display = stack.displayMore;
  display["file_path"] = path;
  display["file_name"] = QFileInfo(path).fileName();
  if (stack.fileSize) display["file_size"] = *stack.fileSize;
  QJsonObject object = stack.more;
  object["stack_id"] = stack.id;
  object["display_photo"] = display;
  object["has_raw"] = !stack.rawInfo.isEmpty();
  if (!stack.rawInfo.isEmpty()) object["raw_info"] = stack.rawInfo;
  return object;
}

QJsonArray stacks(const QString& prefix, int from, int count, const std::function<void(Stack&, int)>& shape) {
  QJsonArray list;
  for (int i = from; i < from + count; ++i) {
    Stack s{.id = prefix + QString::number(i)};
    // Shaping comes before stack(), so a changed id also changes the default path.
    if (shape) shape(s, i);
    list.append(stack(s));
  }
  return list;
}

QJsonObject page(const QJsonArray& stacks, std::optional<qint64> totalStacks, const QJsonObject& more) {
  QJsonObject object = more;
  object["stacks"] = stacks;
  if (totalStacks) object["total_stacks"] = *totalStacks;
  return object;
}

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

FakeService::Reply reply(const QJsonObject& object) { return {200, compact(object)}; }

}  // namespace GalleryJson
