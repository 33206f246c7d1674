#include "merge/FolderMerge.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A card pulled out, or its file swapped, while the copier is at work: the copy fails with a
// reason and nothing is left in the target, neither under the final name nor as a temporary.
class FolderMergeCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    prepare("first");
  }
  // A card folder with one photo under `round`, and the target beside it.
  void prepare(const QString& round) {
    dir = tmp.filePath(round);
    ASSERT_TRUE(QDir().mkpath(dir + "/card"));
    source = (dir + "/card/IMG_0001.JPG").toStdString();
    QFile f(QString::fromStdString(source));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3 << 20, 'x'));  // several reads of the copier's chunk
    f.close();
    file = {source, "IMG_0001.JPG", *orvane::FileStamp::of(source), {}, std::nullopt};
    target = (dir + "/Archive").toStdString();
  }
  void TearDown() override { orvane::FolderMerge::setSourceReadHookForTests({}); }
  QStringList targetFiles() const {
    QStringList names;
    QDirIterator it(QString::fromStdString(target), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) names << it.next();
    return names;
  }

  QTemporaryDir tmp;
  QString dir;
  std::string source, target;
  orvane::MergeFile file;
};

TEST_F(FolderMergeCopyTest, ASourceGoneOrCutAfterTheReadIsNotPlaced) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> pull;
    const char* error;
  };
  const Case cases[] = {
      {"removed", [](const std::string& p) { ::unlink(p.c_str()); }, "无法读取源文件（储存卡可能已拔出），未复制。"},
      {"card folder gone",
       [this](const std::string&) { ASSERT_EQ(::rename((dir + "/card").toUtf8(), (dir + "/gone").toUtf8()), 0); },
       "无法读取源文件（储存卡可能已拔出），未复制。"},
      {"truncated", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 1000), 0); },
       "源文件在复制过程中被改动，未复制。"},
  };
  for (const Case& c : cases) {
    prepare(c.what);
    std::vector<std::string> heard;
    orvane::FolderMerge::setSourceReadHookForTests([&](const std::string& p) {
      heard.push_back(p);
      c.pull(p);
    });
    std::string placed, error;
    EXPECT_EQ(orvane::FolderMerge::copyVerified(file, target, placed, error), orvane::FolderMerge::Copy::Failed) << c.what;
    EXPECT_EQ(heard, std::vector<std::string>{source}) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_TRUE(placed.empty()) << c.what;
    EXPECT_EQ(targetFiles(), QStringList()) << c.what;
    orvane::FolderMerge::setSourceReadHookForTests({});
  }
}

TEST_F(FolderMergeCopyTest, AFifoInPlaceOfTheFileFailsAtOnceInsteadOfWaitingForAWriter) {
  ASSERT_EQ(::unlink(source.c_str()), 0);
  ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
  std::string placed, error;
  auto copy = std::async(std::launch::async, [&] { return orvane::FolderMerge::copyVerified(file, target, placed, error); });
  if (copy.wait_for(10s) != std::future_status::ready) {
    // Free the copier so the test can end.
    const int writer = ::open(source.c_str(), O_WRONLY);
    ::close(writer);
    copy.wait();
    FAIL() << "the copier waited on the FIFO";
  }
  EXPECT_EQ(copy.get(), orvane::FolderMerge::Copy::Failed);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(targetFiles(), QStringList());
}

}  // namespace
