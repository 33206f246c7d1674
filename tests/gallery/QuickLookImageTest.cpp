#include "gallery/QuickLookImage.h"

#include "EventLoop.h"

#include <QMap>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// Images by address, each after its own delay; an address it does not know fails.
struct ScriptedImages {
  struct Answer {
    QColor colour;  // invalid: the load fails
    std::chrono::milliseconds delay{0};
  };
  QMap<QString, Answer> answers;
  QStringList asked;
  int answered = 0;

  // Every image asked for has been answered and what it brought has been shown or dropped.
  void settle() {
    ASSERT_TRUE(runUntil([&] { return answered == asked.size(); }));
    drainEvents();
  }

  QuickLookImage::Source source() {
    return [this](QUrl url) -> QCoro::Task<QImage> {
      asked << url.toString();
      const Answer answer = answers.value(url.toString(), Answer{});
      co_await QCoro::sleepFor(answer.delay);
      ++answered;
      if (!answer.colour.isValid()) co_return QImage();
      QImage image(8, 6, QImage::Format_RGB32);
      image.fill(answer.colour);
      co_return image;
    };
  }
};

QColor shown(const QuickLookImage& view) { return view.image().isNull() ? QColor() : view.image().pixelColor(0, 0); }
}  // namespace

TEST(QuickLookImage, SmallImageFirstThenLargeAndTheSmallOneStaysWhenTheLargeFails) {
  ScriptedImages images;
  images.answers["a480"] = {Qt::red, 10ms};
  images.answers["a2400"] = {Qt::green, 60ms};
  QuickLookImage view(images.source());
  view.resize(200, 150);
  view.setUrls(QUrl("a2400"), QUrl("a480"));
  EXPECT_TRUE(view.isLoading());
  ASSERT_TRUE(runUntil([&] { return shown(view) == QColor(Qt::red); }));
  ASSERT_TRUE(runUntil([&] { return shown(view) == QColor(Qt::green); }));
  EXPECT_EQ(images.asked, QStringList({"a480", "a2400"}));

  // b: the large one fails, the small one stays without a notice.
  images.answers["b480"] = {Qt::blue, 0ms};
  view.setUrls(QUrl("b2400"), QUrl("b480"));
  ASSERT_TRUE(runUntil([&] { return images.asked.size() == 4; }));
  images.settle();
  EXPECT_EQ(shown(view), QColor(Qt::blue));
  EXPECT_FALSE(view.failed());
}

TEST(QuickLookImage, BothFailingShowsTheNoticeEvenOverThePreviousPhoto) {
  ScriptedImages images;
  images.answers["a480"] = {Qt::red, 0ms};
  QuickLookImage view(images.source());
  view.setUrls(QUrl("a2400"), QUrl("a480"));
  ASSERT_TRUE(runUntil([&] { return shown(view) == QColor(Qt::red); }));
  // The previous photo stays while the next one loads, but is not passed off as it.
  view.setUrls(QUrl("gone2400"), QUrl("gone480"));
  EXPECT_EQ(shown(view), QColor(Qt::red));
  ASSERT_TRUE(runUntil([&] { return view.failed(); }));
  EXPECT_TRUE(view.image().isNull());
}

TEST(QuickLookImage, ALateImageOfTheLastPhotoIsDropped) {
  ScriptedImages images;
  images.answers["slow480"] = {Qt::red, 120ms};
  images.answers["slow2400"] = {Qt::red, 120ms};
  images.answers["fast480"] = {Qt::green, 0ms};
  images.answers["fast2400"] = {Qt::green, 0ms};
  QuickLookImage view(images.source());
  view.setUrls(QUrl("slow2400"), QUrl("slow480"));
  drainEvents();
  view.setUrls(QUrl("fast2400"), QUrl("fast480"));
  ASSERT_TRUE(runUntil([&] { return shown(view) == QColor(Qt::green); }));
  images.settle();
  EXPECT_EQ(shown(view), QColor(Qt::green));
}
