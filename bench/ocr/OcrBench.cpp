// One photo's text, read the way the GPS studio reads it: the picture at the 512 pixels of the
// clue analysis, through the shared recognizer (its engine loaded once), beside
// `tesseract <png> stdout -l chi_sim+chi_tra+jpn+eng --oem 1 --psm 3` on the same file, which
// loads its models on every run. Prints the lines each side read so a wrong read shows.
#include "support/RunProgram.h"
#include "vision/TesseractTextRecognizer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A street scene of 512 × 384: a sky-to-pavement gradient with grain, a dark shop sign with a
// Chinese name and an English line, and a window below it.
QImage signPhoto() {
  QImage image(512, 384, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, 384);
  sky.setColorAt(0, QColor(170, 190, 210));
  sky.setColorAt(1, QColor(120, 110, 100));
  p.fillRect(image.rect(), sky);
  QRandomGenerator grain(7);
  for (int i = 0; i < 6000; ++i) {
    const int shade = int(grain.bounded(60)) + 90;
    p.setPen(QColor(shade, shade, shade));
    p.drawPoint(int(grain.bounded(512)), int(grain.bounded(384)));
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(40, 46, 60));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(46, 70, 420, 150), 10, 10);
  QFont zh(QStringLiteral("Noto Sans CJK SC"));
  zh.setPixelSize(40);
  zh.setBold(true);
  p.setFont(zh);
  p.setPen(QColor(245, 226, 170));
  p.drawText(QRectF(46, 80, 420, 80), Qt::AlignCenter, QStringLiteral("上海博物馆"));
  QFont en(QStringLiteral("DejaVu Sans"));
  en.setPixelSize(24);
  p.setFont(en);
  p.drawText(QRectF(46, 160, 420, 50), Qt::AlignCenter, QStringLiteral("SHANGHAI MUSEUM"));
  p.setBrush(QColor(60, 70, 80, 200));
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(90, 250, 330, 110));
  return image;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double maxOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  QTemporaryDir dir;
  const QImage photo = signPhoto();
  // A second argument keeps the picture in that folder, to try other tools on it.
  const QString png = (argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.path()) + QStringLiteral("/sign.png");
  if (!photo.save(png, "PNG")) {
    std::fprintf(stderr, "ocr-bench: cannot write %s\n", qPrintable(png));
    return 1;
  }

  QElapsedTimer timer;
  timer.start();
  const TesseractTextRecognizer recognizer;
  const double loadMs = double(timer.nsecsElapsed()) / 1e6;
  const QStringList first = recognizer.readLines(photo);
  const double coldMs = double(timer.nsecsElapsed()) / 1e6;
  if (!recognizer.isReady()) {
    std::fprintf(stderr, "ocr-bench: tesseract did not load %s\n", TesseractTextRecognizer::kLanguages);
    return 1;
  }
  std::vector<double> ours;
  for (int i = 0; i < runs; ++i) {
    timer.restart();
    const QStringList lines = recognizer.readLines(photo);
    ours.push_back(double(timer.nsecsElapsed()) / 1e6);
  }

  const std::string out = dir.filePath(QStringLiteral("anchor.txt")).toStdString();
  std::vector<double> anchor;
  for (int i = 0; i < runs; ++i) {
    timer.restart();
    const int status = support::runProgram({"tesseract", png.toStdString(), "stdout", "-l",
                                            TesseractTextRecognizer::kLanguages, "--oem", "1", "--psm", "3", "-c",
                                            "preserve_interword_spaces=1"},
                                           out);
    anchor.push_back(double(timer.nsecsElapsed()) / 1e6);
    if (status != 0) {
      std::fprintf(stderr, "ocr-bench: the tesseract tool failed (%d); is tesseract-ocr installed?\n", status);
      return 1;
    }
  }
  QFile anchorText(QString::fromStdString(out));
  anchorText.open(QIODevice::ReadOnly);
  const QString anchorRead = QString::fromUtf8(anchorText.readAll()).simplified();

  std::printf("picture: 512 x 384 sign photo, languages %s, %d runs\n", TesseractTextRecognizer::kLanguages, runs);
  std::printf("ours read:   %s\n", qPrintable(first.join(QStringLiteral(" | ")).simplified()));
  std::printf("anchor read: %s\n", qPrintable(anchorRead));
  std::printf("ours, engine loaded: p50 %.0f ms, max %.0f ms (target under 1500 ms)\n", median(ours), maxOf(ours));
  std::printf("ours, first read with the engine's load: %.0f ms (the load alone %.0f ms)\n", coldMs, loadMs);
  std::printf("anchor (tesseract tool, loads its models each run): p50 %.0f ms, max %.0f ms\n", median(anchor),
              maxOf(anchor));
  std::printf("ratio ours / anchor: %.2fx (p50)\n", median(ours) / median(anchor));
  return 0;
}
