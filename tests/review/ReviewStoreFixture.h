#pragma once

#include "review/NativeReviewStore.h"
#include "review/ReviewMediaLoader.h"
#include "review/ReviewPoolCoordinator.h"

#include "gallery/NativeGalleryStore.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "GalleryJson.h"
#include "ManualClock.h"
#include "ReviewFixtures.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A review store over the fake service on virtual time, with photo files that exist on disk
// (the pool keeps only reachable files) and a loader whose fetches never answer.
class ReviewStoreFixture : public ::testing::Test {
 protected:
  // `count` photos of one month written into the temporary folder, served as the online pool.
  std::vector<GalleryStack> servePool(int count, const QString& month = QStringLiteral("2024-03"),
                                      const QStringList& offlinePaths = {}) {
    QJsonArray stacks;
    std::vector<GalleryStack> made;
    for (int i = 0; i < count + offlinePaths.size(); ++i) {
      const bool offline = i >= count;
      const QString path = offline ? offlinePaths.at(i - count) : folder.filePath(QStringLiteral("p%1.jpg").arg(i));
      if (!offline) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
      }
      GalleryJson::Stack s{QStringLiteral("s%1").arg(i), path, 2000000};
      s.displayMore = QJsonObject{{"capture_month", month}};
      // Every other photo has a RAW twin of 1 MiB.
      if (i % 2 == 1) s.rawInfo = QJsonObject{{"file_path", path + ".CR3"}, {"file_size_mb", 1.0}};
      stacks.append(GalleryJson::stack(s));
      GalleryStack stack = reviewStack(s.id, month, path);
      stack.displayPhoto.fileName = QFileInfo(path).fileName();
      made.push_back(stack);
    }
    fake.on("GET", "api/gallery", GalleryJson::reply(GalleryJson::page(stacks)));
    return made;
  }
  // Shows the page once and lets the pool's reload finish.
  void showPage() {
    store.pageShown();
    ASSERT_TRUE(runUntil([&] { return !store.pool().isLoadingLocal(); }));
  }
  void decide(ReviewDecision decision) {
    ASSERT_TRUE(store.current());
    store.advanceWithExit(GalleryStack(*store.current()), decision,
                          decision == ReviewDecision::remove ? DeckSwipeDirection::up : DeckSwipeDirection::down);
  }

  QTemporaryDir folder;
  FakeService fake;
  ManualClock clock;
  NativeGalleryStore gallery{fake.baseUrl(), clock};
  ReviewMediaLoader loader{[this](QUrl, int) { return never(clock); }, clock};
  // Groups are drawn at random: a fixed seed makes every run draw the same ones.
  QRandomGenerator random{20241215};
  NativeReviewStore store{gallery, clock, [this](int bound) { return static_cast<int>(random.bounded(bound)); }, &loader};

 private:
  static QCoro::Task<QImage> never(ManualClock& clock) {
    co_await clock.sleep(std::chrono::hours(24));
    co_return QImage();
  }
};
