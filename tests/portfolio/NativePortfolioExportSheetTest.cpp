#include "EventLoop.h"
#include "FakeService.h"
#include "portfolio/NativePortfolioExportSheet.h"
#include "portfolio/PortfolioExportForm.h"
#include "portfolio/PortfolioExportStore.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QPushButton* button(QWidget& root, const QString& title) {
  for (QPushButton* b : root.findChildren<QPushButton*>()) {
    if (b->text() == title) return b;
  }
  return nullptr;
}

bool showsText(QWidget& root, const QString& fragment) {
  for (QLabel* l : root.findChildren<QLabel*>()) {
    if (l->isVisibleTo(&root) && l->text().contains(fragment)) return true;
  }
  return false;
}

}  // namespace

TEST(NativePortfolioExportSheet, ResolvesExportsAndOffersTheFolder) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath(QStringLiteral("photos")));
  QJsonArray works;
  QStringList paths;
  for (int i = 0; i < 3; ++i) {
    const QString path = dir.filePath(QStringLiteral("photos/P%1.jpg").arg(i));
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.save(path, "JPEG");
    paths << path;
    works.append(QJsonObject{{"file_path", path}, {"file_name", path.section(u'/', -1)}, {"order", i},
                             {"capture_time", "2024-08-03T07:41:09"}, {"camera_model", ""}, {"lens", ""},
                             {"width", 300}, {"height", 200}, {"location_name", ""}});
  }
  FakeService service;
  service.on("POST", "api/handoff/resolve",
             {200, QJsonDocument(QJsonObject{{"target", "portfolio"}, {"source", "照片库选中"}, {"input_count", 4},
                                             {"accepted_count", 3}, {"excluded_count", 1},
                                             {"excluded_summary", "已排除：1 项视频"}, {"works", works}})
                       .toJson(),
              std::chrono::milliseconds(200)});
  PortfolioExportStore store(dir.filePath(QStringLiteral("Portfolios")));
  QDir().mkpath(store.root());
  bool closed = false;
  const HandoffToken token{QUuid::createUuid(), HandoffSource::gallerySelection, HandoffTarget::portfolio, 4, {}, {}};
  NativePortfolioExportSheet sheet(token, service.baseUrl(), store, [&] { closed = true; });
  sheet.form().resolveWorks(paths);
  QPushButton* exportButton = button(sheet, QStringLiteral("生成并导出画册"));
  ASSERT_TRUE(exportButton);
  EXPECT_FALSE(exportButton->isEnabled()) << "disabled while resolving";
  ASSERT_TRUE(runUntil([&] { return !sheet.form().isResolving(); }));
  EXPECT_TRUE(exportButton->isEnabled());
  EXPECT_TRUE(showsText(sheet, QStringLiteral("来自 照片库选中 · 4 张")));
  EXPECT_TRUE(showsText(sheet, QStringLiteral("（3 张入选画册）")));
  EXPECT_TRUE(showsText(sheet, QStringLiteral("已排除：1 项视频")));
  const auto pickers = sheet.findChildren<QComboBox*>();
  ASSERT_EQ(pickers.size(), 3);
  EXPECT_EQ(pickers[2]->itemText(0), QStringLiteral("1. P0"));

  // The background row: its three styles in order, and a strength from 0.15 to 1.0.
  QComboBox* styles = pickers[1];
  ASSERT_EQ(styles->count(), 3);
  EXPECT_EQ((QStringList{styles->itemText(0), styles->itemText(1), styles->itemText(2)}),
            (QStringList{QStringLiteral("大色场"), QStringLiteral("边缘延展"), QStringLiteral("质感纸纹")}));
  EXPECT_TRUE(showsText(sheet, QStringLiteral("背景衍生")));
  QSlider* strength = sheet.findChild<QSlider*>();
  ASSERT_TRUE(strength);
  EXPECT_EQ(strength->value(), 720);
  strength->setValue(0);
  EXPECT_EQ(sheet.form().backgroundIntensity, 0.15);
  strength->setValue(900);
  styles->setCurrentIndex(1);
  ASSERT_TRUE(sheet.form().bookSpec());
  EXPECT_EQ(sheet.form().bookSpec()->backgroundMode, BackgroundMode::edgeExtension);
  EXPECT_EQ(sheet.form().bookSpec()->backgroundIntensity, 0.9);

  exportButton->click();
  EXPECT_TRUE(button(sheet, QStringLiteral("关闭窗口（后台继续）")));
  EXPECT_FALSE(exportButton->isEnabled());
  ASSERT_TRUE(runUntil([&] { return !store.isActive(); }, std::chrono::seconds(60)));
  EXPECT_EQ(store.stateName(), QStringLiteral("done")) << store.error().toStdString();
  EXPECT_TRUE(showsText(sheet, QStringLiteral("画册导出完成")));
  ASSERT_TRUE(button(sheet, QStringLiteral("打开 PDF")));
  EXPECT_TRUE(button(sheet, QStringLiteral("打开 PDF"))->isVisibleTo(&sheet));
  // The style chosen made the dividers' backgrounds.
  EXPECT_EQ(QDir(store.outputPath() + QStringLiteral("/assets")).entryList({QStringLiteral("bg_p*.jpg")}).size(), 2);
  button(sheet, QStringLiteral("关闭"))->click();
  EXPECT_TRUE(closed);
}

TEST(NativePortfolioExportSheet, NoUsablePhotos) {
  FakeService service;
  service.on("POST", "api/handoff/resolve",
             {200, R"({"target":"portfolio","source":"照片库选中","input_count":1,"accepted_count":0,"excluded_count":1,
                       "excluded_summary":"","works":[]})"});
  QTemporaryDir dir;
  PortfolioExportStore store(dir.path());
  NativePortfolioExportSheet sheet({QUuid::createUuid(), HandoffSource::gallerySelection, HandoffTarget::portfolio, 1, {}, {}},
                                   service.baseUrl(), store, [] {});
  await(sheet.form().resolveWorks(QStringList{QStringLiteral("/p/clip.mov")}));
  EXPECT_TRUE(showsText(sheet, QStringLiteral("（0 张入选画册）")));
  EXPECT_TRUE(showsText(sheet, QStringLiteral("没有可用于画册排版的本地静态摄影图片")));
  EXPECT_FALSE(button(sheet, QStringLiteral("生成并导出画册"))->isEnabled());
}
