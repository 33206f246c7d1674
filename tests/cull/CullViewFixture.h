#pragma once

#include "CullStoreFixture.h"

#include <QBuffer>
#include <QImage>

// A cull store over the fake service whose thumbnail address answers with a small JPEG.
class CullViewFixture : public CullStoreFixture {
 protected:
  void SetUp() override { fake.on("GET", "api/thumbnail", {200, jpeg(64, 48), {}, "image/jpeg"}); }

  static QByteArray jpeg(int width, int height, QColor color = Qt::darkCyan) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
  }
  // One group per entry of `sizes`, photos named /<id>/g<i>_<j>.jpg, each group's first photo best.
  static QJsonObject sessionOf(const QString& id, std::initializer_list<int> sizes) {
    QJsonArray groups;
    int g = 0;
    for (int size : sizes) {
      QJsonArray photos;
      for (int j = 0; j < size; ++j) photos.append(culljson::photo(QString("/%1/g%2_%3.jpg").arg(id).arg(g).arg(j)));
      groups.append(culljson::group(QString("g%1").arg(g), photos, QString("/%1/g%2_0.jpg").arg(id).arg(g)));
      ++g;
    }
    return culljson::session(id, groups);
  }
};
