/*
 * Checks the exposure figures taken from a preview: the size of the reduced sample, the 64 luma
 * bins, the shares of near-white and near-black pixels, and the text that reports them. Pictures
 * are painted in one or two plain colours, so the expected bins and percentages can be worked out
 * by hand.
 */
#include "bursts/BurstPreviewExposureAnalyzer.h"

#include <QImage>

#include <numeric>

#include <gtest/gtest.h>

namespace {

QImage filled(int w, int h, QColor color) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// On a tie the lowest bin wins, as max_element returns the first of equal values.
int tallestBin(const BurstPreviewExposureStats& stats) {
  return int(std::max_element(stats.lumaBins.begin(), stats.lumaBins.end()) - stats.lumaBins.begin());
}

}  // namespace

TEST(BurstPreviewExposureAnalyzer, SamplesAtMost240OnTheLongerSideAndNeverEnlarges) {
  // The longer side is brought down to 240 and the other follows: 4000 × 240 / 6000 = 160. Results
  // are rounded, as 3 × 240 / 241 = 2.99 gives 3, and held at 1 or more, which covers 1×10000 and
  // the empty image.
  const struct {
    QSize image;
    QSize sample;
  } cases[] = {{{6000, 4000}, {240, 160}}, {{100, 50}, {100, 50}},   {{1, 10000}, {1, 240}},
               {{10000, 1}, {240, 1}},     {{0, 0}, {1, 1}},         {{241, 3}, {240, 3}}};
  for (const auto& c : cases) {
    EXPECT_EQ(BurstPreviewExposureAnalyzer::sampleSize(c.image), c.sample) << c.image.width() << "x" << c.image.height();
  }
  const auto stats = BurstPreviewExposureAnalyzer::analyze(filled(6000, 4000, Qt::gray));
  EXPECT_EQ(stats.samplePixelWidth, 240);
  EXPECT_EQ(stats.samplePixelHeight, 160);
  EXPECT_EQ(stats.lumaBins.size(), 64);
}

// Uniform pictures land in one bin; the bin edges and the clipping tests are exact.
TEST(BurstPreviewExposureAnalyzer, BinsAndClippingOfUniformPictures) {
  // The results fit bins four luma steps wide: 251 / 4 = 62.75 falls in bin 62 and 252 / 4 = 63 in
  // bin 63. Clipping is judged apart from the bins: 5 and 6 share bin 1, yet only 5 counts as
  // shadow.
  const struct {
    QColor color;
    int bin;
    double highlights;
    double shadows;
  } cases[] = {
      {Qt::white, 63, 100, 0},
      {Qt::black, 0, 0, 100},
      {QColor(250, 250, 249), 62, 0, 0},  // not all three at 250: no highlight
      {QColor(5, 5, 5), 1, 0, 100},       // luma 5: C = 5000
      {QColor(251, 251, 251), 62, 100, 0},
      {QColor(252, 252, 252), 63, 100, 0},  // C = 252 000
      {QColor(6, 6, 6), 1, 0, 0},
  };
  for (const auto& c : cases) {
    const auto stats = BurstPreviewExposureAnalyzer::analyze(filled(300, 200, c.color));
    EXPECT_EQ(tallestBin(stats), c.bin) << c.color.name().toStdString();
    EXPECT_DOUBLE_EQ(stats.lumaBins[c.bin], 1.0);
    // With the chosen bin at 1.0, a sum of 1.0 means that the other 63 are empty.
    EXPECT_DOUBLE_EQ(std::accumulate(stats.lumaBins.begin(), stats.lumaBins.end(), 0.0), 1.0);
    EXPECT_DOUBLE_EQ(stats.highlightClipPercent, c.highlights) << c.color.name().toStdString();
    EXPECT_DOUBLE_EQ(stats.shadowClipPercent, c.shadows) << c.color.name().toStdString();
  }
  EXPECT_EQ(BurstPreviewExposureAnalyzer::analyze(filled(300, 200, Qt::white)).clippingText(),
            "高光近白约 100.0% · 暗部近黑约 0.0%（采样 240×160 预览图；不触发任何自动淘汰）");
}

TEST(BurstPreviewExposureAnalyzer, HalfWhiteHalfBlackSplitsTheShares) {
  QImage image = filled(200, 100, Qt::black);
  for (int y = 0; y < 100; ++y) {
    for (int x = 100; x < 200; ++x) image.setPixelColor(x, y, Qt::white);
  }
  const auto stats = BurstPreviewExposureAnalyzer::analyze(image);
  EXPECT_NEAR(stats.highlightClipPercent, 50, 1.5);
  EXPECT_NEAR(stats.shadowClipPercent, 50, 1.5);
  // Each colour fills half the picture, yet both bins reach about 1.0: bins are scaled to the
  // tallest one, not to the number of pixels, which would give 0.5.
  EXPECT_NEAR(stats.lumaBins[0], 1.0, 0.06);
  EXPECT_NEAR(stats.lumaBins[63], 1.0, 0.06);
}
