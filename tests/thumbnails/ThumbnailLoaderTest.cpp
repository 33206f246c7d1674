#include "thumbnails/ThumbnailLoader.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"
#include "core/ServiceHttp.h"
#include "photolibrary/PhotoLibraryImageProvider.h"
#include "thumbnails/ThumbnailMemoryCache.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

QByteArray jpeg(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes;
}

FakeService::Reply photoReply(QColor colour, std::chrono::milliseconds delay = 0ms) {
  return {200, jpeg({300, 200}, colour), delay, "image/jpeg"};
}

class FakePhotoLibrary final : public PhotoLibraryImageProvider {
 public:
  std::optional<QByteArray> jpegData(const QString& id, int edge) override {
    const QMutexLocker lock(&mutex);
    asked.push_back({id, edge});
    return jpeg({3000, 2000}, Qt::green);
  }
  QMutex mutex;
  std::vector<std::pair<QString, int>> asked;
};

class ThumbnailLoaderTest : public ::testing::Test {
 protected:
  QUrl url(const QString& path, const QString& size = QStringLiteral("240")) const {
    return ServiceHttp::endpoint(service_.baseUrl(), QStringLiteral("api/thumbnail"), {{"path", path}, {"size", size}});
  }
  std::unique_ptr<ThumbnailLoader> makeLoader() {
    return std::make_unique<ThumbnailLoader>(dir_.filePath("native-thumbnails"), clock_, photoLibrary_);
  }
  int requests() const { return service_.count("GET", "api/thumbnail"); }
  // Moves the photo's modification time, as an editor saving it does (its status change moves too).
  static void setModified(const QString& path, qint64 secondsFromNow) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(secondsFromNow), QFileDevice::FileModificationTime));
  }
  QStringList diskFiles() const { return QDir(dir_.filePath("native-thumbnails")).entryList(QDir::Files); }

  QTemporaryDir dir_;
  FakeService service_;
  ManualClock clock_;
  FakePhotoLibrary photoLibrary_;
};

TEST_F(ThumbnailLoaderTest, ConcurrentCallersShareOneLoad) {
  service_.on("GET", "api/thumbnail", photoReply(Qt::red, 200ms));
  auto loader = makeLoader();
  std::vector<QCoro::Task<QImage>> callers;
  for (int i = 0; i < 10; ++i) callers.push_back(loader->image(url("/photos/a.jpg")));
  for (auto& caller : callers) {
    const QImage image = await(std::move(caller));
    EXPECT_EQ(image.size(), QSize(300, 200));
  }
  EXPECT_EQ(requests(), 1);
  EXPECT_FALSE(loader->cachedImage(url("/photos/a.jpg")).isNull());

  // Another size is another image, with its own load.
  EXPECT_FALSE(await(loader->image(url("/photos/a.jpg", "480"))).isNull());
  EXPECT_FALSE(await(loader->image(url("/photos/a.jpg"))).isNull());
  EXPECT_EQ(requests(), 2);
}

TEST_F(ThumbnailLoaderTest, FailedAddressRestsForFiveMinutes) {
  service_.on("GET", "api/thumbnail", {404, R"({"detail":"file not found"})"});
  auto loader = makeLoader();
  const QUrl missing = url("/photos/missing.jpg");
  EXPECT_TRUE(await(loader->image(missing)).isNull());
  EXPECT_EQ(requests(), 1);

  clock_.advance(299s);
  EXPECT_TRUE(await(loader->image(missing)).isNull());
  EXPECT_EQ(requests(), 1);
  loader->prefetch({missing});
  EXPECT_TRUE(loader->pendingPrefetch().isEmpty());

  clock_.advance(1s);
  EXPECT_TRUE(await(loader->image(missing)).isNull());
  EXPECT_EQ(requests(), 2);

  service_.on("GET", "api/thumbnail", photoReply(Qt::red));
  EXPECT_TRUE(await(loader->image(missing)).isNull());
  loader->clearFailures();
  EXPECT_FALSE(await(loader->image(missing)).isNull());
  EXPECT_EQ(requests(), 3);
}

TEST_F(ThumbnailLoaderTest, BadRepliesYieldNothingAndWriteNothing) {
  const FakeService::Reply replies[] = {{404, "{}"}, {500, "{}"}, {200, "not an image", 0ms, "image/jpeg"}};
  auto loader = makeLoader();
  int n = 0;
  for (const auto& reply : replies) {
    service_.on("GET", "api/thumbnail", reply);
    const QUrl address = url(QStringLiteral("/photos/%1.jpg").arg(n++));
    EXPECT_TRUE(await(loader->image(address)).isNull()) << reply.status;
    EXPECT_TRUE(await(loader->image(address)).isNull());
  }
  EXPECT_EQ(requests(), 3);
  EXPECT_TRUE(diskFiles().isEmpty());

  // No service at all.
  auto offline = std::make_unique<ThumbnailLoader>(dir_.filePath("native-thumbnails"), clock_, photoLibrary_);
  EXPECT_TRUE(await(offline->image(QUrl("http://127.0.0.1:1/api/thumbnail?path=%2Fa.jpg&size=240"))).isNull());
}

TEST_F(ThumbnailLoaderTest, DiskTierOutlivesTheServiceButNotAnEditedPhoto) {
  // The name needs full percent-encoding for the disk tier to find the photo again.
  const QString source = dir_.filePath("A+B #1 100% & 中文.jpg");
  QFile file(source);
  const auto setModified = [&](qint64 secondsFromNow) {
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTime().addSecs(secondsFromNow), QFileDevice::FileModificationTime);
    file.close();
  };
  setModified(-3600);
  const QUrl address = url(source);
  const QByteArray red = jpeg({300, 200}, Qt::red);
  service_.on("GET", "api/thumbnail", {200, red, 0ms, "image/jpeg"});
  ASSERT_FALSE(await(makeLoader()->image(address)).isNull());

  // The body is kept verbatim under the key's SHA-256 name.
  ASSERT_EQ(diskFiles().size(), 1);
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}\\.jpg$").match(diskFiles().first()).hasMatch());
  QFile stored(dir_.filePath("native-thumbnails/" + diskFiles().first()));
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll(), red);
  stored.close();

  // A fresh start with the service answering otherwise still shows it, without asking.
  const auto colourAfterRestart = [&] { return await(makeLoader()->image(address)).pixelColor(10, 10); };
  service_.on("GET", "api/thumbnail", photoReply(Qt::blue));
  EXPECT_GT(colourAfterRestart().red(), 200);
  EXPECT_EQ(requests(), 1);

  // Replaced by a file with an older modification time (a restored backup): asked again, and
  // the fresh thumbnail is then kept. File times tick coarsely, so the thumbnail is first made
  // older than the replacement, as it would be after any real pause.
  ASSERT_TRUE(stored.open(QIODevice::ReadWrite));
  stored.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
  stored.close();
  setModified(-7200);
  EXPECT_GT(colourAfterRestart().blue(), 200);
  EXPECT_EQ(requests(), 2);
  EXPECT_GT(colourAfterRestart().blue(), 200);
  EXPECT_EQ(requests(), 2);

  // Edited after its thumbnail was written: asked again.
  service_.on("GET", "api/thumbnail", photoReply(Qt::green));
  setModified(60);
  EXPECT_GT(colourAfterRestart().green(), 200);
  EXPECT_EQ(requests(), 3);
  // A source that is not there (an unplugged drive) keeps its thumbnail.
  QFile::remove(source);
  EXPECT_GT(colourAfterRestart().green(), 200);
  EXPECT_EQ(requests(), 3);

  // A file that does not decode is thrown away and fetched again.
  ASSERT_TRUE(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
  stored.write("garbage");
  stored.close();
  EXPECT_FALSE(await(makeLoader()->image(address)).isNull());
  EXPECT_EQ(requests(), 4);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_NE(stored.readAll(), "garbage");
}

TEST_F(ThumbnailLoaderTest, PhotoEditedInPlaceShowsAnewFromEveryTier) {
  const QString source = dir_.filePath("IMG_1.jpg");
  setModified(source, -3600);
  const QUrl address = url(source);
  const QString key = ThumbnailLoader::keyFor(address);
  service_.on("GET", "api/thumbnail", photoReply(Qt::red));
  auto loader = makeLoader();
  // The grid's card cache keeps its own copies of the loader's images.
  ThumbnailMemoryCache cards(100, 1 << 30);
  cards.insert(key, await(loader->image(address)));
  const auto colour = [](const QImage& image) { return image.isNull() ? QColor() : image.pixelColor(10, 10); };

  // Unchanged: every tier answers without a request.
  service_.on("GET", "api/thumbnail", photoReply(Qt::blue));
  EXPECT_GT(colour(await(loader->image(address))).red(), 200);
  EXPECT_TRUE(cards.find(key));
  EXPECT_GT(colour(await(makeLoader()->image(address))).red(), 200);
  EXPECT_EQ(requests(), 1);

  // Edited: no memory tier holds the old picture any longer, and one request brings the new one.
  setModified(source, 60);
  EXPECT_FALSE(cards.find(key));
  EXPECT_TRUE(loader->cachedImage(address).isNull());
  EXPECT_GT(colour(await(loader->image(address))).blue(), 200);
  EXPECT_EQ(requests(), 2);
  EXPECT_GT(colour(loader->cachedImage(address)).blue(), 200);

  // Offline (the drive unplugged): memory and the rewritten disk file still answer.
  cards.insert(key, loader->cachedImage(address));
  QFile::remove(source);
  EXPECT_TRUE(cards.find(key));
  EXPECT_GT(colour(await(loader->image(address))).blue(), 200);
  EXPECT_GT(colour(await(makeLoader()->image(address))).blue(), 200);
  EXPECT_EQ(requests(), 2);
}

TEST_F(ThumbnailLoaderTest, PhotoEditedWhileItsThumbnailIsFetchedIsAskedForAgain) {
  // The service may have read the photo before the edit: that answer is shown, but neither
  // kept on disk nor taken for the current picture.
  const QString source = dir_.filePath("IMG_2.jpg");
  setModified(source, -3600);
  const QUrl address = url(source);
  service_.on("GET", "api/thumbnail", photoReply(Qt::red, 500ms));
  auto loader = makeLoader();
  QCoro::Task<QImage> first = loader->image(address);
  ASSERT_TRUE(runUntil([&] { return requests() == 1; }));
  setModified(source, 60);
  service_.on("GET", "api/thumbnail", photoReply(Qt::blue));
  EXPECT_GT(await(std::move(first)).pixelColor(10, 10).red(), 200);
  EXPECT_TRUE(diskFiles().isEmpty());
  EXPECT_TRUE(loader->cachedImage(address).isNull());

  EXPECT_GT(await(loader->image(address)).pixelColor(10, 10).blue(), 200);
  EXPECT_EQ(requests(), 2);
  EXPECT_EQ(diskFiles().size(), 1);
}

TEST_F(ThumbnailLoaderTest, PrefetchQueueKeepsTheNewestAndRunsAFewAtATime) {
  constexpr int running = ThumbnailLoader::kPrefetchConcurrencyLimit;
  constexpr int room = ThumbnailLoader::kPrefetchQueueLimit;
  service_.on("GET", "api/thumbnail", photoReply(Qt::red, 700ms));
  const auto urls = [&](const QString& prefix, int count) {
    QList<QUrl> list;
    for (int i = 0; i < count; ++i) list.append(url(QStringLiteral("/%1/%2.jpg").arg(prefix).arg(i)));
    return list;
  };
  auto loader = makeLoader();
  const QList<QUrl> a = urls("a", running + 10);
  loader->prefetch(a);
  EXPECT_EQ(loader->activePrefetch(), running);
  EXPECT_EQ(loader->pendingPrefetch(), a.mid(running));

  loader->prefetch({});
  EXPECT_EQ(loader->pendingPrefetch(), a.mid(running));

  // The new ones go first, then the first eight of the ten queued; running or repeated
  // addresses are not queued again.
  const QList<QUrl> c = urls("c", room - 8);
  loader->prefetch(c + QList<QUrl>{a[0], c[0]});
  EXPECT_EQ(loader->pendingPrefetch(), c + a.mid(running, 8));

  // More new ones than the queue holds push every older request out.
  const QList<QUrl> b = urls("b", room + 12);
  loader->prefetch(b);
  EXPECT_EQ(loader->pendingPrefetch(), b.mid(0, room));
  EXPECT_EQ(loader->activePrefetch(), running);

  // Each finished prefetch starts the next queued one.
  ASSERT_TRUE(runUntil([&] {
    return std::all_of(a.begin(), a.begin() + running, [&](const QUrl& u) { return !loader->cachedImage(u).isNull(); });
  }, 5s));
  EXPECT_EQ(loader->activePrefetch(), running);
  EXPECT_EQ(loader->pendingPrefetch(), b.mid(running, room - running));
  ASSERT_TRUE(runUntil([&] { return requests() == 2 * running; }));
}

TEST_F(ThumbnailLoaderTest, PhotoLibraryAddressesAskTheProvider) {
  auto loader = makeLoader();
  const QImage whole = await(loader->image(QUrl("phasset://asset?id=ABC%2F1")));
  EXPECT_EQ(whole.size(), QSize(1600, 1067));
  const QImage small = await(loader->image(QUrl("phasset://asset?id=ABC%2F1&size=100")));
  EXPECT_EQ(small.size(), QSize(200, 133));
  EXPECT_TRUE(await(loader->image(QUrl("phasset://asset?size=100"))).isNull());
  EXPECT_TRUE(await(loader->image(QUrl("phasset://asset?id=X&size=big"))).width() > 0);
  const std::vector<std::pair<QString, int>> expected = {{"ABC/1", 800}, {"ABC/1", 100}, {"X", 800}};
  EXPECT_EQ(photoLibrary_.asked, expected);
  EXPECT_EQ(diskFiles().size(), 3);
  EXPECT_EQ(requests(), 0);

  EXPECT_FALSE(PhotoLibraryImageProvider::system().jpegData("ABC", 800));
}

}  // namespace
