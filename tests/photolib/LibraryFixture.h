#pragma once

#include "MediaFixtures.h"

#include "photolib/PhotoLibrary.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A fresh library in a temporary folder, with photos to put in it and the command beside it.
class LibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The program's view (access as the access file says) or the owner's (everything).
  photolib::PhotoLibrary::Options options(bool owner = false) const;
  std::unique_ptr<photolib::PhotoLibrary> open(bool owner = false);
  void grant(photolib::AuthorizationStatus status, const QStringList& limited = {});

  // A JPEG of that size, with EXIF fields and an orientation (1: none written).
  QString photo(const QString& name, int width, int height, const fixtures::Exif& exif = {}, int orientation = 1,
                qint64 padTo = 0);
  QString video(const QString& name, double seconds = 1.0, int width = 64, int height = 48);
  static photolib::AssetCreation still(const QString& path);
  static photolib::AssetCreation movie(const QString& path);
  static photolib::AssetCreation live(const QString& still, const QString& video);

  // Files under originals/ and folders under staging/ (left behind by an unfinished block).
  QStringList keptFiles() const;
  QStringList stagingLeftovers() const;

  // Runs orvane-photolib on this library; the exit status, and what it wrote.
  int command(const QStringList& arguments, QString* output = nullptr, QString* errors = nullptr,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

  QTemporaryDir dir;
  QString libraryPath;
  QString accessFile;
  QString sources;  // where the photos to import are written
};
