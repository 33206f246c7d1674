#pragma once

#include "core/NativeEngine.h"
#include "core/Paths.h"
#include "gallery/NativeGalleryStore.h"

#include "FakeService.h"
#include "TestEngine.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

// A stand-in service with the engine and the gallery store over it, as the yearbook sees them.
struct AtlasHarness {
  // The gallery restores a snapshot an earlier test saved unless it is gone first.
  struct NoSnapshot {
    NoSnapshot() { QFile::remove(Paths::dataDir() + "/native-gallery-snapshot.json"); }
  } noSnapshot;
  FakeService service;
  QTemporaryDir logs;
  NativeEngine engine{engineOptionsOver(service.baseUrl(), logs.path())};
  NativeGalleryStore gallery{service.baseUrl()};

  // A small JPEG of one colour, as "api/thumbnail" answers.
  static QByteArray jpeg(const QColor& color) {
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
  }
};
