#include "EventLoop.h"
#include "FakeService.h"
#include "portfolio/PortfolioExportForm.h"
#include "portfolio/PortfolioExportStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QJsonObject record(const QString& path, int order, int width, int height, const QString& capture,
                   const QString& place = {}) {
  return {{"file_path", path}, {"file_name", path.section(u'/', -1)}, {"order", order}, {"capture_time", capture},
          {"camera_model", "X-T5"}, {"lens", ""}, {"focal_mm", QJsonValue::Null}, {"aperture", 2.8},
          {"iso", QJsonValue::Null}, {"width", width}, {"height", height}, {"latitude", QJsonValue::Null},
          {"longitude", QJsonValue::Null}, {"location_name", place}};
}

QByteArray replyWith(const QJsonArray& works) {
  return QJsonDocument(QJsonObject{{"target", "portfolio"}, {"source", "照片库选中"}, {"input_count", 4},
                                   {"accepted_count", works.size()}, {"excluded_count", 1},
                                   {"excluded_summary", "已排除：1 项视频"}, {"works", works}})
      .toJson();
}

class PortfolioExportFormTest : public ::testing::Test {
 protected:
  HandoffToken token{QUuid::createUuid(), HandoffSource::gallerySelection, HandoffTarget::portfolio, 4, {}, {}};
  QTemporaryDir dir;
  FakeService service;
  PortfolioExportStore store{dir.filePath(QStringLiteral("Portfolios"))};
  const QStringList paths{QStringLiteral("/p/B.jpg"), QStringLiteral("/p/A.jpg"), QStringLiteral("/p/C.jpg")};
};

}  // namespace

TEST_F(PortfolioExportFormTest, ResolvesWorksInReplyOrderAndFillsTheForm) {
  service.on("POST", "api/handoff/resolve",
             {200, replyWith({record("/p/B.jpg", 2, 4000, 3000, "2021-05-01T10:00:00"),
                              record("/p/A.jpg", 0, 0, 0, "2018-02-03T08:00:00", QStringLiteral("西湖")),
                              record("/p/C.jpg", 1, 3000, 4000, "2021-07-09T12:00:00", QStringLiteral("灵隐"))})});
  PortfolioExportForm form(token, service.baseUrl(), store);
  EXPECT_TRUE(form.isResolving());
  await(form.resolveWorks(paths));
  ASSERT_FALSE(form.hasResolveError()) << form.resolveError().toStdString();
  const QJsonObject sent = QJsonDocument::fromJson(service.requests("POST", "api/handoff/resolve").front().body).object();
  EXPECT_EQ(sent.value("source").toString(), QStringLiteral("照片库选中"));
  EXPECT_EQ(sent.value("paths").toArray(), QJsonArray::fromStringList(paths));
  ASSERT_EQ(form.works().size(), 3u);
  EXPECT_EQ(form.works()[0].path, QStringLiteral("/p/B.jpg"));
  EXPECT_EQ(form.works()[0].order, 0);
  EXPECT_TRUE(form.works()[0].isCover);
  EXPECT_EQ(form.works()[0].title, QStringLiteral("B"));
  EXPECT_FALSE(form.works()[0].lens) << "an empty lens is absent";
  EXPECT_EQ(form.works()[1].pixelWidth, 1600) << "no size and no file: the fallback";
  EXPECT_EQ(form.works()[1].pixelHeight, 1200);
  EXPECT_EQ(form.works()[2].pixelWidth, 3000);
  EXPECT_EQ(form.coverWorkID, QStringLiteral("/p/B.jpg"));
  EXPECT_EQ(form.place, QStringLiteral("西湖"));
  EXPECT_EQ(form.dateText, QStringLiteral("2018 – 2021"));
  EXPECT_EQ(form.excludedSummary(), QStringLiteral("已排除：1 项视频"));
  EXPECT_FALSE(form.isResolving());

  // The book: the chosen cover, a blank title replaced, pages asked for by the count of works.
  form.coverWorkID = QStringLiteral("/p/C.jpg");
  form.title = QStringLiteral("   ");
  const auto spec = form.bookSpec();
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->title, QStringLiteral("Orvane 画册"));
  EXPECT_FALSE(spec->works[0].isCover);
  EXPECT_TRUE(spec->works[2].isCover);
  EXPECT_EQ(spec->pageCountTarget, 12);
  EXPECT_EQ(spec->trim, (PortfolioTrim{210, 260, 3, 300}));
}

TEST_F(PortfolioExportFormTest, ResolveFailures) {
  PortfolioExportForm form(token, service.baseUrl(), store);
  await(form.resolveWorks(QStringList{}));
  EXPECT_EQ(form.resolveError(), QStringLiteral("未收到有效照片路径"));
  EXPECT_EQ(service.count("POST", "api/handoff/resolve"), 0);

  service.on("POST", "api/handoff/resolve", {201, replyWith({})});
  await(form.resolveWorks(paths));
  EXPECT_EQ(form.resolveError(), QStringLiteral("解析画册范围失败"));

  QJsonObject broken = record("/p/B.jpg", 0, 10, 10, "");
  broken.remove("order");
  service.on("POST", "api/handoff/resolve", {200, replyWith({broken})});
  await(form.resolveWorks(paths));
  EXPECT_TRUE(form.resolveError().startsWith(QStringLiteral("解析画册条目失败："))) << form.resolveError().toStdString();
  EXPECT_TRUE(form.works().empty());
  EXPECT_FALSE(form.isResolving());

  service.on("POST", "api/handoff/resolve", {200, replyWith({})});
  await(form.resolveWorks(paths));
  EXPECT_FALSE(form.hasResolveError());
  EXPECT_TRUE(form.works().empty());
  EXPECT_EQ(form.coverWorkID, QString());
  EXPECT_FALSE(form.bookSpec());
}
