#pragma once

#include "index/Indexer.h"
#include "index/Revision.h"

#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utime.h>

#include <chrono>

// A photo of its own bytes: a small JPEG with a tail of padding, so files pass the 16 KiB
// head and their size is chosen by the test.
inline QByteArray photo(int seed, int padding = 20000) {
  return fixtures::jpeg(40 + seed, 30) + QByteArray(padding, char('a' + seed % 26));
}

// A service in this process over a library folder of the test's own files, with an empty
// desktop Trash: what the duplicate and folder-merge route tests share.
class LibraryRoutesTest : public ::testing::Test {
 public:
  static QByteArray read(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start());
    root = tmp.path() + "/Library";
    homeTrash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    QDir(homeTrash).removeRecursively();
  }

  QString path(const QString& relative) const { return root + "/" + relative; }
  // Writes a file of the library, its modification time `ageDays` in the past when given.
  void write(const QString& relative, const QByteArray& bytes, int ageDays = 0) {
    ASSERT_TRUE(fixtures::writeFile(path(relative), bytes));
    if (ageDays > 0) {
      const qint64 when = QDateTime::currentSecsSinceEpoch() - ageDays * 86400;
      const utimbuf times{when, when};
      ASSERT_EQ(::utime(path(relative).toUtf8().constData(), &times), 0);
    }
  }
  // Another program's later edit of a file: its modification time moves two seconds past the old one,
  // however quickly the edit follows.
  void writeEdited(const QString& relative, const QByteArray& bytes) {
    const qint64 before = QFileInfo(path(relative)).lastModified().toSecsSinceEpoch();
    ASSERT_TRUE(fixtures::writeFile(path(relative), bytes));
    const utimbuf times{before + 2, before + 2};
    ASSERT_EQ(::utime(path(relative).toUtf8().constData(), &times), 0);
  }
  void scan() {
    orvane::Indexer indexer(service.db, service.context.dataDir);
    indexer.registerRoot(root.toStdString(), "custom", "library");
    indexer.scanRoot(root.toStdString(), nullptr);
  }
  // Files of a folder as if they lay on a user volume of that name.
  void onVolume(const QString& folder, const QString& volume) {
    service.db.write([&](orvane::Connection& db) {
      db.prepare("UPDATE files SET volume = ? WHERE dir = ?").bind(1, volume.toStdString()).bind(2, path(folder).toStdString()).run();
      orvane::Revision::bump(db, {"duplicates"});
    });
  }
  HttpReply get(const QString& endpoint, const ServiceHttp::Query& query) {
    using namespace std::chrono_literals;
    return await(ServiceHttp::get(ServiceHttp::endpoint(service.url(""), endpoint, query), 30s));
  }

  QTemporaryDir tmp;
  InProcessService service{tmp.path()};
  QString root;
  QString homeTrash;
};
