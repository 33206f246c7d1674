#pragma once

#include "core/ServiceHttp.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "MediaFixtures.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// A real orvane-core whose desktop is a test folder: private application entries, one of
// them the default for JPEG photos, and a fake program that records the arguments it got.
class DesktopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    apps = tmp.path() + "/xdg/applications";
    record = tmp.path() + "/bin/record";
    ASSERT_TRUE(fixtures::writeFile(record, "#!/bin/sh\nprintf '%s' \"${PYTHONPATH-unset}${ORVANE_PORT-unset}\" > \"$0.env\"\n"
                                            // Renamed into place: a reader that sees the file sees it whole.
                                            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\n"
                                            "mv \"$0.part\" \"$0.out\"\n"));
    QFile::setPermissions(record, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    entry("org.example.Viewer.desktop", "Name=Viewer\nName[zh_CN]=看图\nExec=" + record.toUtf8() + " %f\nMimeType=image/jpeg;image/png;\n");
    entry("atlas.desktop", "Name=Atlas Editor\nExec=" + record.toUtf8() + " --open %U\nMimeType=image/x-sony-arw;\n");
    entry("darktable.desktop", "Name=darktable\nExec=" + record.toUtf8() + "\nMimeType=image/jpeg;\n");
    entry("hidden.desktop", "Name=Hidden\nExec=" + record.toUtf8() + "\nNoDisplay=true\nMimeType=image/png;\n");
    entry("text.desktop", "Name=Text\nExec=" + record.toUtf8() + "\nMimeType=text/plain;\n");
    entry("gone.desktop", "Name=Gone\nExec=gone\nTryExec=/no/such/gone\nMimeType=image/png;\n");
    entry("shell.desktop", "Name=Shell\nExec=sh -c \"" + record.toUtf8() + " %f\"\nMimeType=image/png;\n");
    // The path inside a longer or quoted argument: refused at every launch, like the shell.
    entry("flag.desktop", "Name=Flag\nExec=" + record.toUtf8() + " --file=%f\nMimeType=image/jpeg;\n");
    entry("quoted.desktop", "Name=Quoted\nExec=" + record.toUtf8() + " \"%f\"\nMimeType=image/jpeg;\n");
    entry("term.desktop", "Name=Term\nExec=" + record.toUtf8() + " %f\nTerminal=true\nMimeType=image/png;\n");
    ASSERT_TRUE(fixtures::writeFile(tmp.path() + "/bin/broken", "#!/no/such/interpreter\n"));
    QFile::setPermissions(tmp.path() + "/bin/broken", QFile::ReadOwner | QFile::ExeOwner);
    entry("broken.desktop", "Name=Broken\nExec=" + tmp.path().toUtf8() + "/bin/broken %f\nMimeType=image/png;\n");
    ASSERT_TRUE(fixtures::writeFile(tmp.path() + "/config/mimeapps.list",
                                    "[Default Applications]\nimage/jpeg=org.example.Viewer.desktop\n"));
    // The system's MIME database, and no other application than ours.
    ASSERT_TRUE(QFile::link("/usr/share/mime", tmp.path() + "/xdg/mime"));
    qputenv("XDG_DATA_DIRS", (tmp.path() + "/xdg").toUtf8());
    qputenv("XDG_DATA_HOME", (tmp.path() + "/data-home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (tmp.path() + "/config").toUtf8());
    qputenv("XDG_CONFIG_DIRS", (tmp.path() + "/no-config").toUtf8());

    library = tmp.path() + "/DCIM";
    photo = library + "/a b'c;$(x).jpg";
    ASSERT_TRUE(fixtures::writeJpeg(photo, 16, 16));
    ASSERT_TRUE(fixtures::writeFile(library + "/notes.txt", "text"));
    // Ours, not the launched program's business.
    qputenv("PYTHONPATH", "/opt/orvane/python");
    qputenv("ORVANE_PORT", "1");
    ASSERT_TRUE(service.start());
    qunsetenv("PYTHONPATH");
    qunsetenv("ORVANE_PORT");
    ASSERT_TRUE(service.scanFolder(library));
  }

  void entry(const QString& name, const QByteArray& body) {
    ASSERT_TRUE(fixtures::writeFile(apps + "/" + name, "[Desktop Entry]\nType=Application\n" + body));
  }

  HttpReply open(const QString& file, const QString& app) {
    return await(ServiceHttp::postJson(ServiceHttp::endpoint(service.baseUrl(), QStringLiteral("api/macos/open")),
                                       QJsonObject{{"file_path", file}, {"app_bundle_path", app}}, 20s));
  }
  QStringList recorded() {
    QFile out(record + ".out");
    if (!runUntil([&] { return out.exists(); }, 5s) || !out.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(out.readAll()).split('\n');
    lines.removeLast();
    return lines;
  }

  QTemporaryDir tmp;
  QString apps, record, library, photo;
  CoreServiceProcess service;
};

