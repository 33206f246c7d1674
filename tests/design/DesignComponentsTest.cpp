// Layout and pixels of the design components that must hold exactly; the pictures of every
// component are rendered by the design gallery tool (tools/design-gallery).

#include "DesignCanvas.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/DSSurfaceFrame.h"
#include "design/NativePageHeader.h"
#include "design/NativeSectionHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

class DesignComponents : public ::testing::Test {
 protected:
  void TearDown() override { Appearance::shared().setMode(QStringLiteral("system")); }
};

}  // namespace

TEST_F(DesignComponents, PillsAreExactlyTheirHeightForLayoutsWhileTheirShadowReachesBeyond) {
  auto* first = DSPillButton::primary(QStringLiteral("开始"));
  auto* second = DSPillButton::primary(QStringLiteral("导出"));
  auto* scroll = DSPillButton::scroll(QStringLiteral("全部"));
  QHBoxLayout* pills = nullptr;
  auto host = canvas([&](QVBoxLayout* v) { pills = row(v, 8, {first, second, scroll}); });

  EXPECT_EQ(first->pillRect().height(), 30);
  EXPECT_GT(first->height(), 30);  // room for the accent shadow
  const QRectF firstPill = first->pillRect().translated(first->pos());
  const QRectF secondPill = second->pillRect().translated(second->pos());
  const QRectF scrollPill = scroll->pillRect().translated(scroll->pos());
  EXPECT_DOUBLE_EQ(secondPill.left() - firstPill.right(), 8);  // layout spacing between the visible pills
  EXPECT_DOUBLE_EQ(scrollPill.left() - secondPill.right(), 8);
  EXPECT_DOUBLE_EQ(firstPill.left(), pills->geometry().left());  // flush with the row's edge
  EXPECT_EQ(scroll->height(), 28);
  EXPECT_EQ(pills->geometry().height(), 30);

  // The label: 13 px padding either side of an 11.5 px semibold title.
  EXPECT_NEAR(DS::Font::em(first->labelFont()), 11.5, 0.01);
  EXPECT_GE(first->labelFont().weight(), QFont::DemiBold);
  EXPECT_EQ(first->focusPolicy(), Qt::TabFocus) << "reached with Tab, never taken by a click";
}

TEST_F(DesignComponents, PrimaryPillPixelsAreTheAccentGradient) {
  Appearance::shared().setMode(QStringLiteral("dark"));
  auto* pill = DSPillButton::primary(QStringLiteral(" "));
  auto host = canvas([&](QVBoxLayout* v) { row(v, 8, {pill}); });
  const QImage image = pill->grab().toImage();
  const QRectF r = pill->pillRect();
  const QColor top = image.pixelColor(int(r.center().x()), int(r.top()) + 2);
  const QColor bottom = image.pixelColor(int(r.center().x()), int(r.bottom()) - 2);
  // accent (241, 139, 62) at the top fading towards accentDeep (218, 107, 40) at the bottom.
  EXPECT_NEAR(top.red(), 240, 6);
  EXPECT_NEAR(top.green(), 137, 8);
  EXPECT_NEAR(bottom.red(), 219, 6);
  EXPECT_LT(bottom.green(), top.green());
}

TEST_F(DesignComponents, CardShadowsComeFromTheCacheNotPerWidgetEffects) {
  auto host = canvas([](QVBoxLayout* v) {
    for (int i = 0; i < 6; ++i) v->addWidget(surface(DSSurface::card(), QStringLiteral("卡片")));
  });
  for (auto* frame : host->findChildren<DSSurfaceFrame*>()) EXPECT_EQ(frame->graphicsEffect(), nullptr);
  // Six equal cards: the cards' layout cells are 16 apart although each paints a shadow.
  const auto frames = host->findChildren<DSSurfaceFrame*>();
  ASSERT_EQ(frames.size(), 6);
  const QRectF a = frames[0]->surfaceRect().translated(frames[0]->pos());
  const QRectF b = frames[1]->surfaceRect().translated(frames[1]->pos());
  EXPECT_DOUBLE_EQ(b.top() - a.bottom(), 16);
}

// The headers' painted texts reach screen readers: the title names them, the rest describes.
TEST_F(DesignComponents, HeadersNameTheirPaintedTexts) {
  NativePageHeader page(QStringLiteral("square.on.square"), QStringLiteral("重复照片"), QStringLiteral("12 组"),
                        QStringLiteral("实时"));
  EXPECT_EQ(page.accessibleName(), "重复照片");
  EXPECT_EQ(page.accessibleDescription(), "12 组 · 实时");
  page.setSubtitle(QString());
  EXPECT_EQ(page.accessibleDescription(), "实时");

  NativeSectionHeader section(QStringLiteral("第 1 步"), QStringLiteral("选择范围"), QStringLiteral("只读原片"));
  EXPECT_EQ(section.accessibleName(), "选择范围");
  EXPECT_EQ(section.accessibleDescription(), "第 1 步 · 只读原片");
  section.setEyebrow(std::nullopt);
  EXPECT_EQ(section.accessibleDescription(), "只读原片");
}

// A surface that clips its content cuts its children to the rounded shape, also after a resize
// and for a child added later, so scrolled content never covers the corners.
TEST_F(DesignComponents, SurfaceFrameClipsItsContentToItsCorners) {
  DSSurfaceFrame frame(DSSurface::glassRect(22, std::nullopt, false));
  frame.setClipsContent(true);
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* content = new QLabel(QStringLiteral("内容"));
  layout->addWidget(content);
  frame.resize(240, 320);
  frame.show();
  layout->activate();
  const auto cutsCorners = [&](QWidget* child) {
    const QRect surface = frame.surfaceRect().toRect();
    const QPoint topLeft = child->mapFrom(&frame, surface.topLeft() + QPoint(2, 2));
    const QPoint bottomRight = child->mapFrom(&frame, surface.bottomRight() - QPoint(2, 2));
    const QPoint middle = child->mapFrom(&frame, surface.center());
    const QRegion mask = child->mask();
    return !mask.isEmpty() && !mask.contains(topLeft) && !mask.contains(bottomRight) && mask.contains(middle);
  };
  EXPECT_TRUE(cutsCorners(content));
  frame.resize(300, 500);
  layout->activate();
  EXPECT_TRUE(cutsCorners(content)) << "after a resize";
  auto* later = new QLabel(QStringLiteral("后来"));
  layout->addWidget(later);
  later->show();
  layout->activate();
  const QPoint corner = frame.surfaceRect().toRect().bottomRight() - QPoint(2, 2);
  ASSERT_TRUE(later->geometry().contains(corner));
  EXPECT_FALSE(later->mask().isEmpty());
  EXPECT_FALSE(later->mask().contains(later->mapFrom(&frame, corner))) << "a child added later";
  // Off again: the children are whole.
  frame.setClipsContent(false);
  EXPECT_TRUE(content->mask().isEmpty());
}
