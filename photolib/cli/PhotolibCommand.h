#pragma once

#include <QStringList>
#include <QTextStream>

// orvane-photolib: works on the system photo library as another application would, and
// holds the switches of its tests (access, faults, verification).
//
//   orvane-photolib [--library PATH] <command> …
//     init | info | verify [--no-hashes]
//     list [--json] [--media image|video] [--trashed] | show ID
//     import FILE [--paired VIDEO] [--name NAME] [--date ISO] [--location LAT,LON] [--favorite]
//            [--subtype screenshot|panorama]
//     set-location ID LAT LON | set-location ID none | favorite ID on|off | delete ID… | recover ID…
//     access get | access set STATUS [--limited ID…]
//     fault set [--fail-name GLOB] [--error DOMAIN:CODE] [--delay-ms N] [--disk-full]
//               [--crash-before-commit] [--crash-after-commit] | fault get | fault clear
class PhotolibCommand {
 public:
  static constexpr int kOk = 0;
  static constexpr int kFailed = 1;
  static constexpr int kUsage = 2;

  PhotolibCommand(QTextStream& out, QTextStream& err) : out_(out), err_(err) {}

  // arguments without the program name; the exit status.
  int run(QStringList arguments);

 private:
  int usage(const QString& problem);

  QTextStream& out_;
  QTextStream& err_;
};
