#include "EventLoop.h"
#include "FakeService.h"
#include "portfolio/NativePortfolioExportSheet.h"
#include "portfolio/PortfolioExportForm.h"
#include "portfolio/PortfolioExportStore.h"

#include "design/DSActivitySpinner.h"
#include "design/DSSymbolView.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QPushButton* button(QWidget& root, const QString& title) {
  for (QPushButton* b : root.findChildren<QPushButton*>()) {
    if (b->text() == title) return b;
  }
  return nullptr;
}

bool portfolioSheetShowsSymbol(QWidget& root, const QString& name) {
  for (DSSymbolView* v : root.findChildren<DSSymbolView*>()) {
    if (v->isVisibleTo(&root) && v->symbol() == name) return true;
  }
  return false;
}

bool showsText(QWidget& root, const QString& fragment) {
  for (QLabel* l : root.findChildren<QLabel*>()) {
    if (l->isVisibleTo(&root) && l->text().contains(fragment)) return true;
  }
  return false;
}

// `count` JPEGs in dir/photos and the works the service resolves them into.
struct PortfolioSheetPhotos {
  QStringList paths;
  QJsonArray works;
};

PortfolioSheetPhotos portfolioSheetPhotos(const QString& dir, int count, const QColor& fill) {
  QDir().mkpath(dir + QStringLiteral("/photos"));
  PortfolioSheetPhotos set;
  for (int i = 0; i < count; ++i) {
    const QString path = dir + QStringLiteral("/photos/P%1.jpg").arg(i);
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(fill);
    image.save(path, "JPEG");
    set.paths << path;
    set.works.append(QJsonObject{{"file_path", path}, {"file_name", path.section(u'/', -1)}, {"order", i},
                                 {"capture_time", "2024-08-03T07:41:09"}, {"camera_model", ""}, {"lens", ""},
                                 {"width", 300}, {"height", 200}, {"location_name", ""}});
  }
  return set;
}

QByteArray portfolioResolveReply(const PortfolioSheetPhotos& set, int inputCount, const QString& excluded) {
  return QJsonDocument(QJsonObject{{"target", "portfolio"}, {"source", "照片库选中"}, {"input_count", inputCount},
                                   {"accepted_count", set.works.size()}, {"excluded_count", inputCount - set.works.size()},
                                   {"excluded_summary", excluded}, {"works", set.works}})
      .toJson();
}

}  // namespace

TEST(NativePortfolioExportSheet, ResolvesExportsAndOffersTheFolder) {
  QTemporaryDir dir;
  const PortfolioSheetPhotos set = portfolioSheetPhotos(dir.path(), 3, Qt::darkGreen);
  const QStringList& paths = set.paths;
  FakeService service;
  service.on("POST", "api/handoff/resolve", {200, portfolioResolveReply(set, 4, "已排除：1 项视频"), std::chrono::milliseconds(200)});
  PortfolioExportStore store(dir.filePath(QStringLiteral("Portfolios")));
  QDir().mkpath(store.root());
  bool closed = false;
  const HandoffToken token{QUuid::createUuid(), HandoffSource::gallerySelection, HandoffTarget::portfolio, 4, {}, {}};
  NativePortfolioExportSheet sheet(token, service.baseUrl(), store, [&] { closed = true; });
  sheet.form().resolveWorks(paths);
  QPushButton* exportButton = button(sheet, QStringLiteral("生成并导出画册"));
  ASSERT_TRUE(exportButton);
  EXPECT_FALSE(exportButton->isEnabled()) << "disabled while resolving";
  auto* spinner = sheet.findChild<DSActivitySpinner*>();
  ASSERT_TRUE(spinner);
  EXPECT_TRUE(spinner->isVisibleTo(&sheet)) << "a mini spinner while the set resolves";
  EXPECT_FALSE(showsText(sheet, QStringLiteral("张入选画册")));
  EXPECT_TRUE(portfolioSheetShowsSymbol(sheet, QStringLiteral("photo.stack")));
  ASSERT_TRUE(runUntil([&] { return !sheet.form().isResolving(); }));
  EXPECT_FALSE(spinner->isVisibleTo(&sheet));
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
  EXPECT_TRUE(portfolioSheetShowsSymbol(sheet, QStringLiteral("checkmark.circle.fill")));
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

// While an export runs, only the close button ("关闭窗口（后台继续）") closes the sheet: Esc and
// the window manager's close wait; a close the program asks for goes through. A failed export
// shows its message after the red warning symbol.
TEST(NativePortfolioExportSheet, AnExportInProgressKeepsTheSheetOpenButForItsCloseButton) {
  QTemporaryDir dir;
  const PortfolioSheetPhotos set = portfolioSheetPhotos(dir.path(), 2, Qt::darkCyan);
  const QStringList& paths = set.paths;
  FakeService service;
  service.on("POST", "api/handoff/resolve", {200, portfolioResolveReply(set, 2, "")});
  PortfolioExportStore store(dir.filePath(QStringLiteral("Portfolios")));
  QDir().mkpath(store.root());
  QDialog holder;
  auto* layout = new QVBoxLayout(&holder);
  auto* sheet = new NativePortfolioExportSheet(
      {QUuid::createUuid(), HandoffSource::gallerySelection, HandoffTarget::portfolio, 2, {}, {}}, service.baseUrl(), store,
      [&] { holder.reject(); });
  layout->addWidget(sheet);
  holder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
  await(sheet->form().resolveWorks(paths));

  QCloseEvent programClose;
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_FALSE(sheet->blocksDismissal(&escape)) << "nothing runs yet";
  sheet->exportButton()->click();
  ASSERT_TRUE(store.isActive());
  EXPECT_EQ(sheet->closeButton()->text(), QStringLiteral("关闭窗口（后台继续）"));
  EXPECT_TRUE(sheet->blocksDismissal(&escape));
  EXPECT_FALSE(sheet->blocksDismissal(&programClose)) << "quitting the program is not held up";
  QTest::keyClick(&holder, Qt::Key_Escape);
  EXPECT_TRUE(holder.isVisible()) << "Esc waits while the export runs";

  sheet->closeButton()->click();
  EXPECT_FALSE(holder.isVisible()) << "the close button closes it";
  EXPECT_TRUE(store.isActive()) << "and the export goes on";
  store.cancel();
  ASSERT_TRUE(runUntil([&] { return !store.isActive(); }, std::chrono::seconds(60)));
  EXPECT_FALSE(sheet->blocksDismissal(&escape));
  EXPECT_EQ(store.error(), QStringLiteral("任务已取消"));
  EXPECT_TRUE(showsText(*sheet, QStringLiteral("任务已取消")));
  EXPECT_TRUE(portfolioSheetShowsSymbol(*sheet, QStringLiteral("exclamationmark.triangle.fill")));
}
