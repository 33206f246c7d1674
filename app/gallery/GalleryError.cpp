/*
 * Builds the Chinese message for a failed gallery request; an HTTP failure adds its status, an
 * other failure its description.
 */
#include "GalleryError.h"

GalleryError GalleryError::unreadable() { return other(QStringLiteral("未能读取数据，因为它的格式不正确。")); }

QString GalleryError::text() const {
  switch (kind) {
    case Kind::badURL:
      return QStringLiteral("图库请求地址无效。");
    case Kind::http:
      return QStringLiteral("本地服务返回 %1，请稍后重试。").arg(status);
    case Kind::other:
      break;
  }
  return QStringLiteral("图库加载失败：") + description;
}
