#include "gallery/GalleryPhoto.h"

#include "core/NativeStats.h"
#include "core/UiLocale.h"
#include "design/DSOdometerCounter.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// The system set up for a German user (LANG=de_DE.UTF-8): Qt's default locale, and the C
// library's numbers where that locale is installed. Restored at the end.
class GermanSystem {
 public:
  GermanSystem() : numeric_(std::setlocale(LC_NUMERIC, nullptr)), previous_(QLocale()) {
    qputenv("LANG", "de_DE.UTF-8");
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  ~GermanSystem() {
    std::setlocale(LC_NUMERIC, numeric_.c_str());
    QLocale::setDefault(previous_);
  }

 private:
  std::string numeric_;
  QLocale previous_;
};

TEST(GalleryLocaleTest, NumbersAndDialogsReadTheSameUnderAGermanSystem) {
  GermanSystem german;
  ASSERT_EQ(QLocale().toString(1.5, 'f', 1), "1,5") << "the German system is in place";
  UiLocale::install(*QCoreApplication::instance());

  NativeStats stats;
  stats.totalSizeMB = 1536;
  EXPECT_EQ(stats.sizeText(), "1.5 GB");
  stats.totalSizeMB = 812.4;
  EXPECT_EQ(stats.sizeText(), "812 MB");
  GalleryPhoto photo;
  photo.fileSize = 2'621'440;
  EXPECT_EQ(photo.fileSizeText(), "2.5 MB");
  photo.fileSize = qint64(3) * 1024 * 1024 * 1024 + 512 * 1024 * 1024;
  EXPECT_EQ(photo.fileSizeText(), "3.5 GB");
  EXPECT_EQ(DSOdometerCounter::format(1234567), "1,234,567");

  // Qt's own buttons and dialogs speak Chinese.
  QMessageBox box(QMessageBox::Question, "t", "m", QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), QString::fromUtf8("取消"));
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}

}  // namespace
