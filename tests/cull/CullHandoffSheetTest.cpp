/*
 * Runs the hand-off sheet against a fake service and checks which of its three bodies it shows:
 * "empty" without a session, "form" with one open, "report" once the store holds a result. Each
 * test sets its replies first, then opens a session, then acts through the store or by clicks.
 * What came of it is read from the sheet's accessors and from child widgets found by object name,
 * so those names must stay as they are. The hand-off request is answered asynchronously, hence the
 * waits with runUntil and await.
 */
#include "cull/CullHandoffSheet.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSPillButton.h"
#include "design/DSSwitch.h"

#include "CullViewFixture.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Only the error list varies: report(9) names IMG_0.jpg to IMG_8.jpg, report(0) sends an empty
// list, which leads to the plain title. The counts are fixed, so the text expected of
// "reportCounts" does not depend on the argument.
QByteArray report(int errors) {
  QJsonArray list;
  for (int i = 0; i < errors; ++i) list.append(QJsonObject{{"path", QString("/h/IMG_%1.jpg").arg(i)}, {"error", "只读"}});
  return culljson::bytes(QJsonObject{{"session_id", "H"},
                                     {"status", "handoff"},
                                     {"selected", 3},
                                     {"rejected", 1},
                                     {"xmp_files", 4},
                                     {"backups", 2},
                                     {"errors", list},
                                     {"manifest_path", "/h/.orvane-cull.json"},
                                     {"selected_txt", "/h/selected.txt"},
                                     {"folder_path", "/h"},
                                     {"sample_selected", QJsonArray{}}});
}

class CullHandoffSheetTest : public CullViewFixture {
 protected:
  void SetUp() override {
    CullViewFixture::SetUp();
    // The path holds the session's id, so a test that flags a photo has to open its session as "H"
    // to get this reply.
    fake.on("PATCH", "api/cull/session/H/decision", {200, culljson::decisionReply()});
  }
  // Every button of the sheet is one of the design's pills, never a plain platform button.
  static void expectDesignButtons(CullHandoffSheet& sheet) {
    const QList<QPushButton*> buttons = sheet.findChildren<QPushButton*>();
    // Without a least number the loop below would pass on a sheet with no buttons at all.
    EXPECT_GE(buttons.size(), 3);
    for (QPushButton* b : buttons) EXPECT_TRUE(qobject_cast<DSPillButton*>(b)) << b->text().toStdString();
  }

  // Tells apart the two disabled states, 0.55 while nothing is reviewed and 1.0 while the hand-off
  // runs. The cast is unchecked: the start button must exist and carry an opacity effect.
  qreal startOpacity(CullHandoffSheet& sheet) {
    return static_cast<QGraphicsOpacityEffect*>(sheet.startButton()->graphicsEffect())->opacity();
  }
};

TEST_F(CullHandoffSheetTest, StartNeedsAReviewedPhotoAndSendsTheSwitch) {
  // Built before open(), while the store has no session yet.
  CullHandoffSheet empty(store);
  EXPECT_EQ(empty.body(), "empty");

  open(sessionOf("H", {2}));
  CullHandoffSheet sheet(store);
  sheet.show();
  EXPECT_EQ(sheet.body(), "form");
  ASSERT_TRUE(sheet.startButton());
  EXPECT_FALSE(sheet.startButton()->isEnabled());
  EXPECT_EQ(startOpacity(sheet), 0.55);
  EXPECT_EQ(sheet.startButton()->toolTip(), "先至少标记或评分一张照片");
  EXPECT_TRUE(sheet.findChild<QWidget*>("reviewHint")->isVisible());
  EXPECT_FALSE(sheet.findChild<QWidget*>("editor"));  // no editor detected
  expectDesignButtons(sheet);
  EXPECT_EQ(qobject_cast<DSPillButton*>(sheet.startButton())->kind(), DSPillButton::Kind::Primary);

  store.setFlag("pick");
  // Nothing is waited for after setFlag, so the sheet has to follow the store's change at once.
  ASSERT_TRUE(sheet.startButton()->isEnabled());
  EXPECT_EQ(startOpacity(sheet), 1.0);
  EXPECT_EQ(sheet.startButton()->toolTip(), "写入 XMP 并生成选片清单");

  // While it runs the button stays disabled at full opacity and Esc does not dismiss.
  fake.on("POST", "api/cull/session/H/handoff", {200, report(9), 300ms});
  // "写入 XMP 旁车文件" is a switch; turning it off is what the request sends.
  auto* toggle = sheet.findChild<DSSwitch*>("xmpSwitch");
  ASSERT_TRUE(toggle);
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_EQ(toggle->accessibleName(), "写入 XMP 旁车文件");
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_FALSE(sheet.writeXMP());
  QTest::mouseClick(sheet.startButton(), Qt::LeftButton);
  // The reply is held back for 300 ms; the checks from here to reject() have to fit into that
  // time, before the report replaces the form.
  ASSERT_TRUE(runUntil([&] { return store.isHandingOff(); }));
  EXPECT_FALSE(sheet.startButton()->isEnabled());
  EXPECT_EQ(startOpacity(sheet), 1.0);
  EXPECT_TRUE(sheet.findChild<QWidget*>("progress")->isVisible());
  // A small spinner turns before "正在写 sidecar 和清单…".
  auto* spinner = sheet.findChild<DSActivitySpinner*>("progressSpinner");
  ASSERT_TRUE(spinner);
  EXPECT_TRUE(spinner->isVisible());
  // QDialog answers Esc by calling reject(), so the direct call stands for the key.
  sheet.reject();
  EXPECT_TRUE(sheet.isVisible());

  ASSERT_TRUE(runUntil([&] { return sheet.body() == "report"; }));
  const auto sent = bodies("POST", "api/cull/session/H/handoff");
  // Exactly one request, and the guard for reading sent[0] below.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0]["write_xmp"].toBool());
  EXPECT_EQ(sheet.findChild<QLabel*>("reportTitle")->text(), "交接完成，但有文件失败");
  EXPECT_EQ(sheet.findChild<QLabel*>("reportCounts")->text(), "3 张保留 · 1 张淘汰 · 4 个 XMP · 2 个备份");
  EXPECT_EQ(sheet.findChildren<QLabel*>("failure").size(), 6);  // the first six of nine
  // The row shows the file name alone, although the reply gives the path "/h/IMG_0.jpg".
  EXPECT_EQ(sheet.findChildren<QLabel*>("failure")[0]->text(), "IMG_0.jpg：只读");

  // A new showing starts at the form again, the switch back on.
  sheet.hide();
  // Same store and session as before, so this shows that neither the finished report nor the
  // switched-off XMP choice carries over to another sheet.
  CullHandoffSheet again(store);
  again.show();
  EXPECT_EQ(again.body(), "form");
  EXPECT_TRUE(again.writeXMP());
}

TEST_F(CullHandoffSheetTest, ReportShowsEvenWithoutASession) {
  open(sessionOf("H", {1}));
  fake.on("POST", "api/cull/session/H/handoff", {200, report(0)});
  store.setFlag("pick");
  await(store.handoff(true));
  ASSERT_TRUE(store.handoffReport());
  // Taken as a copy before the session closes, then put back, so that the store holds a report but
  // no session.
  const CullHandoffReport written = *store.handoffReport();
  store.closeSession();
  store.setHandoffReport(written);
  CullHandoffSheet sheet(store);  // built but not shown: the report stays
  EXPECT_EQ(sheet.body(), "report");
  EXPECT_EQ(sheet.findChild<QLabel*>("reportTitle")->text(), "交接完成");
  EXPECT_TRUE(sheet.findChildren<QLabel*>("failure").isEmpty());
  expectDesignButtons(sheet);
}

// Switched while the sheet is open, its texts take the new appearance's inks, and back.
TEST_F(CullHandoffSheetTest, FollowsAnAppearanceSwitchWhileOpen) {
  // Starting from light makes the first pass, "dark", a real change; the second pass leaves the
  // shared appearance light again.
  Appearance::shared().setMode(QStringLiteral("light"));
  open(sessionOf("H", {2}));
  CullHandoffSheet sheet(store);
  sheet.show();
  // Searches by text on each call, so it still finds the label if the sheet rebuilt its children.
  // With no match it returns an invalid colour.
  const auto subtitleInk = [&] {
    for (QLabel* l : sheet.findChildren<QLabel*>()) {
      if (l->text() == "仅写入 XMP，不改动原片") return l->palette().color(QPalette::WindowText);
    }
    return QColor();
  };
  for (const char* mode : {"dark", "light"}) {
    Appearance::shared().setMode(QString::fromLatin1(mode));
    // Lets events queued by the switch run before the palette is read.
    QApplication::processEvents();
    // rgb() leaves the alpha out, so only red, green and blue are compared.
    EXPECT_EQ(subtitleInk().rgb(), DS::System::secondaryLabel.current().rgb()) << mode;
    EXPECT_EQ(sheet.body(), "form") << mode;
    expectDesignButtons(sheet);
  }
}

}  // namespace
