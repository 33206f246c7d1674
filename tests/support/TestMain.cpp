/*
 * Starts a test process: the environment first, then the Qt application, then gtest.
 */
#include "TestEnvironment.h"

#include "media/ThumbnailRenderer.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  orvane::ThumbnailRenderer::settleEnvironment(argv[0]);
  TestEnvironment::install();
  // QApplication picks its platform when constructed; a value already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
