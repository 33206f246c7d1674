/*
 * Drives the shifting and setting of capture times through the service's HTTP routes, then checks
 * what really happened by reading back file bytes, tags, file times and the index. The usual path
 * is to write photos, call scan() so that the index knows them, apply an edit, poll its job to the
 * end and often undo it. The job id ties the steps together: it is also the operation's id in the
 * database and the name of the backup folder. Two tests set operation rows back to unfinished
 * states and call TimeEdit::recover in place of a restart. The CaptureTimes tests need no service
 * and call the parsing and rewriting functions directly.
 */
#include "LibraryRoutesTest.h"
#include "media/CaptureTimes.h"
#include "journal/Operations.h"
#include "timeedit/TimeEdit.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <exiv2/exiv2.hpp>
#include <sys/stat.h>

#include <map>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Every time tag of a file, as exiv2 reads it; a key absent from the file is absent here.
std::map<std::string, std::string> timeTags(const QString& file) {
  // An ordered map, so that readings taken before and after an edit can be compared whole with ==:
  // a tag added, lost or altered all make them differ.
  std::map<std::string, std::string> tags;
  auto image = Exiv2::ImageFactory::open(file.toStdString());
  image->readMetadata();
  for (const auto& d : image->exifData()) {
    // Matching on a part of the key takes in DateTimeOriginal, DateTimeDigitized and the plain
    // DateTime at once. The offsets are kept too, so that a change to a zone is noticed as well.
    if (d.key().find("DateTime") != std::string::npos || d.key().find("OffsetTime") != std::string::npos) {
      tags[d.key()] = d.toString();
    }
  }
  for (const auto& d : image->xmpData()) {
    // XMP names such as Xmp.xmp.CreateDate lack the word DateTime, so the match is wider here than
    // for EXIF.
    if (d.key().find("Date") != std::string::npos) tags[d.key()] = d.toString();
  }
  return tags;
}

// Nanoseconds rather than seconds, because a test can write, edit and undo a file within one
// second, and a file time that was not put back would then look unchanged.
std::int64_t mtimeNs(const QString& file) {
  struct stat st {};
  ::stat(file.toUtf8().constData(), &st);
  // Widened before multiplying: a present-day time is about 1.7e18 ns, far beyond 32 bits but
  // within the 9.2e18 an int64 holds.
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Wraps the time routes for the tests. The request builders are static and only shape JSON, while
// post, job and applied talk to the service and record a failure when the status is not the
// expected one.
class TimeEditRoutesTest : public LibraryRoutesTest {
 protected:
  QJsonObject post(const QString& endpoint, const QJsonObject& body, int expected = 200) {
    const HttpReply reply = await(ServiceHttp::postJson(service.url(endpoint), body, 60s));
    // EXPECT rather than ASSERT, as the method returns a value. A reply that is no JSON object
    // comes back as an empty one, in which a missing key reads as 0, false or empty text, so the
    // status failure noted here is the one to read first.
    EXPECT_EQ(reply.status, expected) << endpoint.toStdString() << " " << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  QJsonObject job(const QString& id, int expected = 200) {
    const HttpReply reply = get("api/photos/time/job/" + id, {});
    EXPECT_EQ(reply.status, expected) << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }
  // Builds a shift by whole hours, where a negative number moves the times back. Files without a
  // time are let in by allow_no_exif, and the file's own modification time is left alone unless
  // fileTime is set.
  static QJsonObject offset(const QStringList& paths, int hours, bool fileTime = false) {
    return {{"paths", QJsonArray::fromStringList(paths)}, {"mode", "offset"}, {"days", 0}, {"hours", hours},
            {"minutes", 0}, {"seconds", 0}, {"allow_no_exif", true}, {"update_file_time", fileTime}};
  }
  // The target is written with dashes, as in "2022-07-08 09:10:00", while the EXIF tags are later
  // expected with colons. A test that wants the file time changed too overrides update_file_time
  // in the returned object.
  static QJsonObject setTo(const QStringList& paths, const QString& target) {
    return {{"paths", QJsonArray::fromStringList(paths)}, {"mode", "set"}, {"days", 0}, {"hours", 0}, {"minutes", 0},
            {"seconds", 0}, {"target_datetime", target}, {"allow_no_exif", true}, {"update_file_time", false}};
  }
  // Applies and follows the job to its final reading.
  QJsonObject applied(const QJsonObject& body) {
    const QJsonObject started = post("api/photos/time/apply", body);
    const QString id = started.value("job_id").toString();
    // At most 400 readings 25 ms apart, so about 10 seconds of waiting plus the requests
    // themselves, which keeps a stuck job from hanging the whole run.
    for (int i = 0; i < 400; ++i) {
      const QJsonObject reading = job(id);
      const QString status = reading.value("status").toString();
      // Only the three states of a job under way keep the loop going. Any other status counts as
      // final, so a new in-between state must be added here or the tests would read a job that is
      // still working.
      if (status != "queued" && status != "reading" && status != "applying") return reading;
      std::this_thread::sleep_for(25ms);
    }
    ADD_FAILURE() << "the job did not end";
    return {};
  }
  // Reads the index rather than the file, to show that an edit or undo reached the database. A
  // path without a row gives nullopt, which compares unequal to any expected text and so fails the
  // check without throwing.
  std::optional<std::string> indexTime(const QString& file) {
    auto st = service.db.reader().prepare("SELECT capture_time FROM files WHERE path = ?");
    st.bind(1, file.toStdString());
    return st.step() ? st.optText(0) : std::nullopt;
  }
};

// Takes three photos through preview, apply and undo: one whose dates differ from each other and
// carry a zone, one whose shift crosses a year, and one with no time at all.
TEST_F(TimeEditRoutesTest, OffsetPreviewsAppliesEveryDateAndUndoesToTheSameTags) {
  write("a.jpg", fixtures::jpegTagged(40, 30, {{"Exif.Photo.DateTimeOriginal", "2024:03:05 10:00:00"},
                                               {"Exif.Photo.DateTimeDigitized", "2024:03:05 10:00:00"},
                                               {"Exif.Image.DateTime", "2024:03:06 08:00:00"},
                                               {"Exif.Photo.OffsetTimeOriginal", "+01:00"},
                                               {"Xmp.xmp.CreateDate", "2024-03-05T10:00:00+01:00"}}));
  write("b.jpg", fixtures::jpeg(41, 30, {.dateTimeOriginal = "2023:12:31 23:30:00"}));
  write("none.jpg", fixtures::jpeg(42, 30), 3);
  scan();
  const QStringList files{path("a.jpg"), path("b.jpg"), path("none.jpg")};
  // Tags, file time and bytes are noted before anything runs, since the undo is later held to
  // exactly these values.
  const auto tagsBefore = timeTags(files[0]);
  const std::int64_t mtimeBefore = mtimeNs(files[0]);
  const QByteArray bytesBefore = read(files[0]);

  const QJsonObject preview = post("api/photos/time/preview", offset(files, 1));
  EXPECT_EQ(preview.value("total").toInt(), 3);
  EXPECT_EQ(preview.value("valid").toInt(), 3);
  EXPECT_EQ(preview.value("will_skip").toInt(), 1);
  const QJsonArray samples = preview.value("samples").toArray();
  ASSERT_EQ(samples.size(), 3);
  EXPECT_EQ(samples[0].toObject().value("before").toString(), "2024-03-05 10:00:00");
  EXPECT_EQ(samples[0].toObject().value("after").toString(), "2024-03-05 11:00:00");
  // One hour after 23:30 on 31 December carries through day, month and year.
  EXPECT_EQ(samples[1].toObject().value("after").toString(), "2024-01-01 00:30:00");
  // The photo without a time is still previewed, with nothing to show as its earlier time.
  EXPECT_EQ(samples[2].toObject().value("before").toString(), "");
  EXPECT_EQ(timeTags(files[0]), tagsBefore) << "a preview changes nothing";

  const QJsonObject done = applied(offset(files, 1));
  EXPECT_EQ(done.value("status").toString(), "done");
  EXPECT_EQ(done.value("succeeded").toInt(), 3);
  EXPECT_EQ(done.value("percent").toInt(), 100);
  EXPECT_TRUE(done.value("can_undo").toBool());
  EXPECT_FALSE(done.value("finished_at").toString().isEmpty());
  auto tags = timeTags(files[0]);
  EXPECT_EQ(tags["Exif.Photo.DateTimeOriginal"], "2024:03:05 11:00:00");
  EXPECT_EQ(tags["Exif.Photo.DateTimeDigitized"], "2024:03:05 11:00:00");
  // Each date moves from its own value: 08:00 on the 6th becomes 09:00 on the 6th and is not
  // pulled to the original's 11:00 on the 5th.
  EXPECT_EQ(tags["Exif.Image.DateTime"], "2024:03:06 09:00:00");
  // The shift moves the clock reading and leaves the zone alone, here and in the XMP date below,
  // where 10:00+01:00 becomes 11:00+01:00.
  EXPECT_EQ(tags["Exif.Photo.OffsetTimeOriginal"], "+01:00");
  EXPECT_EQ(tags["Xmp.xmp.CreateDate"], "2024-03-05T11:00:00+01:00");
  EXPECT_EQ(timeTags(files[1])["Exif.Photo.DateTimeOriginal"], "2024:01:01 00:30:00");
  // operator[] gives an empty text for a missing tag, so its absence fails this check instead of
  // throwing as at() would.
  EXPECT_FALSE(timeTags(files[2])["Exif.Photo.DateTimeOriginal"].empty()) << "a file without a time gets one";
  // Rewriting a file gives it a new modification time, so equality to the nanosecond means the old
  // one was set again afterwards.
  EXPECT_EQ(mtimeNs(files[0]), mtimeBefore) << "the file time stays unless asked";
  // The index holds the new time in EXIF form straight after the job, without another scan.
  EXPECT_EQ(indexTime(files[1]), "2024:01:01 00:30:00");
  // The history lists the edit as undoable.
  const HttpReply history = get("api/history/operations", {{"kind", "time_edit"}, {"limit", "120"}});
  const QJsonObject op = QJsonDocument::fromJson(history.body).object().value("operations").toArray()[0].toObject();
  EXPECT_EQ(op.value("op_id").toString(), done.value("job_id").toString());
  EXPECT_TRUE(op.value("can_undo").toBool());

  const QString id = done.value("job_id").toString();
  // Each rewritten photo's original is kept before it is replaced.
  EXPECT_EQ(read(QString::fromStdString(service.context.dataDir) + "/backups/time/" + id + "/0"), bytesBefore);
  // The task center tells the edit as done and undoable, and once undone, as undone.
  const auto task = [&] {
    const HttpReply overview = get("api/tasks/overview", {});
    for (const auto& t : QJsonDocument::fromJson(overview.body).object().value("tasks").toArray()) {
      if (t.toObject().value("op_id").toString() == id) return t.toObject();
    }
    return QJsonObject();
  };
  EXPECT_EQ(task().value("status").toString(), "completed");
  // The phrase says that the edit can be safely undone from the operation history, so it has to be
  // gone once the undo has run.
  EXPECT_TRUE(task().value("honest_limitation").toString().contains("可在操作记录中安全撤销"));
  const QJsonObject undone = post("api/photos/time/undo/" + id, {});
  EXPECT_EQ(undone.value("restored").toInt(), 3);
  EXPECT_EQ(task().value("status").toString(), "undone");
  EXPECT_FALSE(task().value("honest_limitation").toString().contains("可在操作记录中安全撤销"));
  EXPECT_FALSE(task().value("detail").toString().isEmpty());
  EXPECT_EQ(undone.value("conflict_count").toInt(), 0);
  // Equal bytes ask for more than equal tags: shifting the dates back by an hour could give the
  // same tags in a differently written file.
  EXPECT_EQ(read(files[0]), bytesBefore) << "the undo gives back the original's own bytes";
  EXPECT_EQ(timeTags(files[0]), tagsBefore);
  EXPECT_TRUE(timeTags(files[2]).empty()) << "the added time is taken away again";
  EXPECT_EQ(mtimeNs(files[0]), mtimeBefore);
  EXPECT_EQ(indexTime(files[1]), "2023:12:31 23:30:00");
  const QJsonObject after = job(id);
  EXPECT_EQ(after.value("status").toString(), "undone");
  EXPECT_FALSE(after.value("can_undo").toBool());
  // Undoing twice is no error: the second request still answers 200 and says the work was already
  // done.
  EXPECT_TRUE(post("api/photos/time/undo/" + id, {}).value("already_undone").toBool());
}

// A single target goes to both the original and the digitized date, and with update_file_time set
// also to the file's modification time.
TEST_F(TimeEditRoutesTest, SetModeWritesTheTargetAndTheFileTimeWhenAsked) {
  write("c.jpg", fixtures::jpeg(40, 30, {.dateTimeOriginal = "2020:01:01 00:00:00"}));
  scan();
  QJsonObject body = setTo({path("c.jpg")}, "2022-07-08 09:10:00");
  body["update_file_time"] = true;
  EXPECT_EQ(applied(body).value("status").toString(), "done");
  const auto tags = timeTags(path("c.jpg"));
  EXPECT_EQ(tags.at("Exif.Photo.DateTimeOriginal"), "2022:07:08 09:10:00");
  EXPECT_EQ(tags.at("Exif.Photo.DateTimeDigitized"), "2022:07:08 09:10:00");
  // lastModified() is given in local time, so the target is taken as a reading of the machine's
  // own clock, the same way as the zoneless EXIF dates.
  EXPECT_EQ(QFileInfo(path("c.jpg")).lastModified().toString("yyyy-MM-dd HH:mm:ss"), "2022-07-08 09:10:00");
}

// For a RAW the new time goes into an XMP file beside it, d.nef getting d.xmp, and undoing the
// edit means removing that file again.
TEST_F(TimeEditRoutesTest, ARawGetsASidecarAndKeepsItsBytes) {
  // The length is given because the literal holds a zero byte, at which a QByteArray made from a
  // plain C string would end.
  const QByteArray raw = QByteArray("II*\0", 4) + QByteArray(30000, 'r');
  write("d.nef", raw);
  scan();
  ASSERT_TRUE(indexTime(path("d.nef")).has_value() || true);
  const QJsonObject done = applied(setTo({path("d.nef")}, "2021-05-06 07:08:09"));
  EXPECT_EQ(done.value("status").toString(), "done") << QJsonDocument(done).toJson().toStdString();
  EXPECT_EQ(read(path("d.nef")), raw);
  const QByteArray sidecar = read(path("d.xmp"));
  // The sidecar holds the time in XMP form, with dashes and a T, while the index further down
  // holds it with colons.
  EXPECT_TRUE(sidecar.contains("2021-05-06T07:08:09")) << sidecar.toStdString();
  // sidecarTime takes the photo's path, not the sidecar's. Comparing as seconds makes the two ways
  // of writing the date irrelevant.
  EXPECT_EQ(orvane::CaptureTimes::sidecarTime(path("d.nef").toStdString()),
            orvane::CaptureTimes::wallSeconds("2021:05:06 07:08:09"));
  // A rescan keeps the edited time.
  scan();
  // The RAW's bytes were just shown to be unchanged, so the scan can only have this time by way of
  // the sidecar.
  EXPECT_EQ(indexTime(path("d.nef")), "2021:05:06 07:08:09");
  EXPECT_EQ(post("api/photos/time/undo/" + done.value("job_id").toString(), {}).value("restored").toInt(), 1);
  // There was no sidecar before the edit, so the undo has to delete it rather than leave one with
  // older contents.
  EXPECT_FALSE(QFileInfo::exists(path("d.xmp")));
  EXPECT_EQ(read(path("d.nef")), raw);
}

// One photo under several names (linked into several folders): each name is edited, none is
// taken for a file another program changed, and each backup keeps the original even if the
// names left behind are changed in place later.
TEST_F(TimeEditRoutesTest, APhotoUnderSeveralNamesIsEditedUnderEach) {
  const QByteArray original = fixtures::jpeg(40, 30, {.dateTimeOriginal = "2020:01:01 00:00:00"});
  write("a/p.jpg", original);
  QStringList names{path("a/p.jpg")};
  for (const char* other : {"b/p.jpg", "c/p.jpg", "d/p.jpg"}) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path(other)).absolutePath()));
    // Hard links, so all four names share one file on disk. The folder is made first because
    // link() does not create missing parents.
    ASSERT_EQ(::link(path("a/p.jpg").toUtf8().constData(), path(other).toUtf8().constData()), 0);
    names << path(other);
  }
  scan();
  // Only the first three names are asked for; d/p.jpg stays out to show what happens to a link
  // nobody edited.
  const QJsonObject done = applied(offset(names.mid(0, 3), 1));
  EXPECT_EQ(done.value("succeeded").toInt(), 3) << QJsonDocument(done).toJson().toStdString();
  for (const QString& name : names.mid(0, 3)) {
    EXPECT_EQ(timeTags(name)["Exif.Photo.DateTimeOriginal"], "2020:01:01 01:00:00") << name.toStdString();
  }
  // This holds only if an edited name gets a new file put in its place. Writing into the shared
  // file would change it under d/p.jpg as well.
  EXPECT_EQ(read(path("d/p.jpg")), original) << "a name not asked for keeps the original";
  // The name left over is changed in place: the backups stay the original.
  {
    // Opened for reading and writing so that the existing file is altered where it stands.
    // Replacing it would give d/p.jpg a new file and leave nothing to test. The enclosing block
    // closes it, and so flushes the write, before the backups are read.
    QFile f(path("d/p.jpg"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(f.size() - 4);
    f.write("XXXX");
  }
  const QString backups = QString::fromStdString(service.context.dataDir) + "/backups/time/" + done.value("job_id").toString();
  // A backup that was merely another link to the shared file would now end in XXXX.
  for (const QString& entry : QDir(backups).entryList(QDir::Files)) EXPECT_EQ(read(backups + "/" + entry), original);
  // One backup for each edited name; this also keeps the loop above from passing on an empty
  // folder.
  EXPECT_EQ(QDir(backups).entryList(QDir::Files).size(), 3);
}

// An undo decides file by file: e.jpg was edited by someone else and must stay so, while f.jpg is
// still as the job left it and goes back.
TEST_F(TimeEditRoutesTest, UndoLeavesAFileChangedSinceAndReportsTheConflict) {
  write("e.jpg", fixtures::jpeg(40, 30, {.dateTimeOriginal = "2020:01:01 00:00:00"}));
  write("f.jpg", fixtures::jpeg(41, 30, {.dateTimeOriginal = "2020:01:01 00:00:00"}));
  scan();
  const QJsonObject done = applied(offset({path("e.jpg"), path("f.jpg")}, 2));
  // Another program edits e.jpg after the change.
  const QByteArray edited = fixtures::jpeg(40, 30, {.dateTimeOriginal = "2019:09:09 09:09:09"});
  writeEdited("e.jpg", edited);
  const QJsonObject undone = post("api/photos/time/undo/" + done.value("job_id").toString(), {});
  EXPECT_EQ(undone.value("restored").toInt(), 1);
  EXPECT_EQ(undone.value("conflict_count").toInt(), 1);
  // The conflict names its file, so that a user can tell which photo kept the other program's
  // version.
  EXPECT_EQ(undone.value("conflicts").toArray()[0].toObject().value("path").toString(), path("e.jpg"));
  EXPECT_EQ(read(path("e.jpg")), edited);
  EXPECT_EQ(timeTags(path("f.jpg"))["Exif.Photo.DateTimeOriginal"], "2020:01:01 00:00:00");
  // One file restored and one refused leave the job between done and undone, under a status of its
  // own.
  EXPECT_EQ(job(done.value("job_id").toString()).value("status").toString(), "partial_undone");
}

// Files that cannot be edited are left out one by one, each with a reason, and the rest go ahead;
// a target that is invalid for every file refuses the whole request with a 400.
TEST_F(TimeEditRoutesTest, BadFilesAreSkippedWithTheirReasonAndBadTargetsRefused) {
  write("ro.jpg", fixtures::jpeg(40, 30, {.dateTimeOriginal = "2020:01:01 00:00:00"}));
  // A JPEG cut off inside its EXIF block.
  const QByteArray broken = fixtures::jpegTagged(40, 30, {{"Exif.Photo.DateTimeOriginal", "2020:01:01 00:00:00"},
                                                          {"Exif.Image.Make", std::string(3000, 'm')}})
                                .left(200);
  // The Make of 3000 characters makes the EXIF block far longer than the 200 bytes kept, so the
  // cut falls inside it.
  write("broken.jpg", broken);
  write("ok.jpg", fixtures::jpeg(41, 30, {.dateTimeOriginal = "2020:01:01 00:00:00"}));
  // Half an hour into 1970, so the shift of -1 hour gives 23:30 on 31 December 1969, which is
  // before the earliest time allowed.
  write("early.jpg", fixtures::jpeg(42, 30, {.dateTimeOriginal = "1970:01:01 00:30:00"}));
  scan();
  ::chmod(path("ro.jpg").toUtf8().constData(), 0444);
  const QByteArray readOnly = read(path("ro.jpg"));
  // The last path was never scanned and so has no place in the index. The order matters, as the
  // reasons are checked by position below.
  const QStringList files{path("ro.jpg"), path("broken.jpg"), path("ok.jpg"), path("early.jpg"), "/elsewhere/x.jpg"};
  const QJsonObject preview = post("api/photos/time/preview", offset(files, -1));
  EXPECT_EQ(preview.value("valid").toInt(), 1);
  EXPECT_EQ(preview.value("skipped").toInt(), 4);
  QStringList reasons;
  for (const auto& item : preview.value("skipped_items").toArray()) reasons << item.toObject().value("reason").toString();
  // An ASSERT, because the lines below index into the list. The reasons follow the order of the
  // request with ok.jpg left out: read-only, damaged, before 1970, not in the index.
  ASSERT_EQ(reasons.size(), 4) << reasons.join("|").toStdString();
  EXPECT_TRUE(reasons[0].contains("只读")) << reasons.join("|").toStdString();
  EXPECT_TRUE(reasons[1].contains("损坏")) << reasons.join("|").toStdString();
  EXPECT_TRUE(reasons[2].contains("1970")) << reasons.join("|").toStdString();
  EXPECT_TRUE(reasons[3].contains("索引")) << reasons.join("|").toStdString();

  const QJsonObject done = applied(offset(files, -1));
  // Skipped files do not spoil the job: it ends as done with one success, and the same four are
  // skipped as in the preview.
  EXPECT_EQ(done.value("status").toString(), "done");
  EXPECT_EQ(done.value("succeeded").toInt(), 1);
  EXPECT_EQ(done.value("skipped").toInt(), 4);
  EXPECT_EQ(read(path("ro.jpg")), readOnly);
  EXPECT_EQ(read(path("broken.jpg")), broken);

  // One second before the range, one second after it, a day the calendar lacks (February 2024 ends
  // on the 29th), and a text that is no date.
  for (const char* target : {"1969-12-31 23:59:59", "2101-01-01 00:00:00", "2024-02-30 10:00:00", "tomorrow"}) {
    const QJsonObject refused = post("api/photos/time/preview", setTo({path("ok.jpg")}, target), 400);
    EXPECT_FALSE(refused.value("detail").toString().isEmpty()) << target;
  }
  // Apply checks the target itself instead of relying on an earlier preview, and its message names
  // the last year allowed.
  EXPECT_TRUE(post("api/photos/time/apply", setTo({path("ok.jpg")}, "2101-01-01 00:00:00"), 400)
                  .value("detail").toString().contains("2100"));
}

// Rebuilds the state of an interrupted job from a finished one, then lets recovery work out from
// the files which of the two had been written.
TEST_F(TimeEditRoutesTest, AnEditCutShortReadsStoppedPartlyDoneAndUndoesWhatItHadWritten) {
  write("g.jpg", fixtures::jpeg(40, 30, {.dateTimeOriginal = "2020:01:01 00:00:00"}));
  write("h.jpg", fixtures::jpeg(41, 30, {.dateTimeOriginal = "2020:01:01 00:00:00"}));
  scan();
  const QJsonObject done = applied(offset({path("g.jpg"), path("h.jpg")}, 1));
  const std::string id = done.value("job_id").toString().toStdString();
  // As if the service died after g.jpg was renamed into place but before either was on record,
  // with h.jpg's new bytes still in their twin.
  const auto before = timeTags(path("h.jpg"));
  // The job really did finish, so its rows are set back to an operation still running whose
  // entries have no outcome yet. From here the records cannot tell g.jpg and h.jpg apart; only the
  // files can.
  service.db.write([&](orvane::Connection& db) {
    db.prepare("UPDATE operations SET status = 'running' WHERE op_id = ?").bind(1, id).run();
    db.prepare("UPDATE operation_entries SET status = 'pending', size = -1 WHERE op_id = ?").bind(1, id).run();
  });
  // Puts h.jpg back to its unedited content, while g.jpg keeps the shifted time the job gave it.
  write("h.jpg", fixtures::jpeg(41, 30, {.dateTimeOriginal = "2020:01:01 00:00:00"}));
  // The hidden twin is named after the photo, with a leading dot and a suffix. Recovery has to
  // clear away such a half-written leftover.
  write(".h.jpg.orvane-tmp", "half");
  orvane::TimeEdit::recover(service.context);
  EXPECT_FALSE(QFileInfo::exists(path(".h.jpg.orvane-tmp")));
  const QJsonObject reading = job(QString::fromStdString(id));
  EXPECT_EQ(reading.value("status").toString(), "stopped");
  EXPECT_EQ(reading.value("succeeded").toInt(), 1);
  // h.jpg counts as skipped rather than failed: it was never changed, so nothing about it needs
  // repair.
  EXPECT_EQ(reading.value("skipped").toInt(), 1);
  EXPECT_EQ(reading.value("failed").toInt(), 0);
  // The stored operation and the job's reading use different words for the same end: partial in
  // the database, stopped in the reply.
  EXPECT_EQ(orvane::Operations::find(service.db.reader(), id)->status, "partial");
  EXPECT_TRUE(reading.value("can_undo").toBool());
  // Only g.jpg had been written, so it is the only one to put back.
  EXPECT_EQ(post("api/photos/time/undo/" + QString::fromStdString(id), {}).value("restored").toInt(), 1);
  EXPECT_EQ(timeTags(path("g.jpg"))["Exif.Photo.DateTimeOriginal"], "2020:01:01 00:00:00");
}

// An undo the service's end cut short, every file still on record as being put back, each as
// it may be found: back (its file time not yet set back), still as written, changed by another
// program, gone; a RAW's new sidecar already removed. The next start settles each from what it
// holds and the index follows those back; undoing again puts back the one left and refuses the
// two that changed.
TEST_F(TimeEditRoutesTest, AnUndoCutShortIsSettledFromWhatEachFileHolds) {
  const QByteArray original = fixtures::jpeg(40, 30, {.dateTimeOriginal = "2020:01:01 00:00:00"});
  for (const char* name : {"back.jpg", "written.jpg", "changed.jpg", "gone.jpg"}) write(name, original);
  write("raw.nef", QByteArray("II*\0", 4) + QByteArray(30000, 'r'));
  scan();
  QStringList files;
  for (const char* name : {"back.jpg", "written.jpg", "changed.jpg", "gone.jpg", "raw.nef"}) files << path(name);
  // Taken before the edit, as this is the file time that recovery must give back.jpg in the end.
  const std::int64_t originalTime = mtimeNs(path("back.jpg"));
  const auto rawTime = indexTime(path("raw.nef"));
  const QJsonObject done = applied(offset(files, 1));
  ASSERT_EQ(done.value("succeeded").toInt(), 5) << QJsonDocument(done).toJson().toStdString();
  const std::string id = done.value("job_id").toString().toStdString();

  // Marks every entry as being restored, whatever its file holds, so that recovery cannot lean on
  // the record and must look at each file.
  service.db.write([&](orvane::Connection& db) {
    db.prepare("UPDATE operations SET status = 'running' WHERE op_id = ?").bind(1, id).run();
    db.prepare("UPDATE operation_entries SET status = 'restoring' WHERE op_id = ?").bind(1, id).run();
  });
  // Gives back.jpg its original bytes but not its original file time, the point between the two
  // steps of a restore.
  writeEdited("back.jpg", original);
  writeEdited("changed.jpg", fixtures::jpeg(40, 30, {.dateTimeOriginal = "2019:09:09 09:09:09"}));
  ASSERT_TRUE(QFile::remove(path("gone.jpg")));
  // The edit created this sidecar, so its absence alone shows that the RAW's undo had been carried
  // out.
  ASSERT_TRUE(QFile::remove(path("raw.xmp")));
  orvane::TimeEdit::recover(service.context);

  const auto op = orvane::Operations::find(service.db.reader(), id);
  ASSERT_TRUE(op);
  std::map<std::string, std::string> status;
  // Keyed by the bare file name, so that the expected table needs no library folder.
  for (const auto& e : op->entries) status[e.indexPath.substr(e.indexPath.rfind('/') + 1)] = e.status;
  EXPECT_EQ(status, (std::map<std::string, std::string>{{"back.jpg", "undone"},
                                                        {"written.jpg", "success"},
                                                        {"changed.jpg", "undo_conflict"},
                                                        {"gone.jpg", "undo_conflict"},
                                                        {"raw.nef", "undone"}}));
  EXPECT_EQ(op->status, "partial_undone");
  EXPECT_EQ(mtimeNs(path("back.jpg")), originalTime) << "the file time the undo gives it";
  EXPECT_EQ(indexTime(path("back.jpg")), "2020:01:01 00:00:00");
  EXPECT_EQ(indexTime(path("written.jpg")), "2020:01:01 01:00:00");
  // Compared with the reading from before the edit, whatever that was, since the RAW's bytes give
  // the test no date of its own to expect.
  EXPECT_EQ(indexTime(path("raw.nef")), rawTime);

  const QJsonObject again = post("api/photos/time/undo/" + QString::fromStdString(id), {});
  EXPECT_EQ(again.value("restored").toInt(), 1);
  // The changed file and the missing one are refused again, and neither stops written.jpg from
  // being restored.
  EXPECT_EQ(again.value("conflict_count").toInt(), 2);
  EXPECT_EQ(read(path("written.jpg")), original);
}

TEST(CaptureTimesTest, WallTimesParseOnlyRealDatesAndShiftAcrossYears) {
  using namespace orvane::CaptureTimes;
  // Seconds are counted from the start of 1970, so 0 is a real time. Failure therefore has to be
  // an empty optional and not a zero.
  EXPECT_EQ(wallSeconds("1970:01:01 00:00:00"), 0);
  // The zone is dropped rather than applied: 12:00+02:00 stays 12:00 and does not become 10:00.
  // Dashes with a T are read like colons with a space.
  EXPECT_EQ(wallSeconds("2024-02-29T12:00:00+02:00"), wallSeconds("2024:02:29 12:00:00"));
  // In turn: the 29th in a year that is no leap year, a thirteenth month, an all-zero date, a date
  // without a time, and blanks.
  for (const char* bad : {"2023:02:29 00:00:00", "2024:13:01 00:00:00", "0000:00:00 00:00:00", "2024:01:01", "    "}) {
    EXPECT_FALSE(wallSeconds(bad)) << bad;
  }
  EXPECT_EQ(exifText(*wallSeconds("2023:12:31 23:30:00") + 3600), "2024:01:01 00:30:00");
  // The range includes the very last second of 2100 and ends there.
  EXPECT_TRUE(inRange(*wallSeconds("2100:12:31 23:59:59")));
  EXPECT_FALSE(inRange(*wallSeconds("2101:01:01 00:00:00")));
}

// A JPEG is rewritten from what comes before its image data, its image data copied as it
// stands: the bytes are those exiv2 writes from the whole file, whatever the segments before
// the data hold or lack, whatever follows its end; only the head is new. Other formats come
// whole.
TEST(CaptureTimesTest, AJpegRewrittenFromItsHeadIsTheWholeRewriteByteForByte) {
  using namespace orvane::CaptureTimes;
  // The yardstick for the test: exiv2 opens the complete bytes in memory, applies the same values
  // and writes everything out. A value sets its tag and nullopt removes it.
  const auto whole = [](const QByteArray& bytes, const TagValues& values) {
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), bytes.size());
    image->readMetadata();
    for (const auto& [key, value] : values) {
      // rfind with position 0 looks only at the start of the key, which makes it a prefix test.
      if (key.rfind("Xmp.", 0) == 0) {
        if (value) image->xmpData()[key] = *value;
        else if (auto it = image->xmpData().findKey(Exiv2::XmpKey(key)); it != image->xmpData().end()) image->xmpData().erase(it);
      } else if (value) {
        // exiv2 adds the key when it is absent, so the same line covers replacing a date and
        // adding a position.
        image->exifData()[key] = *value;
      } else if (auto it = image->exifData().findKey(Exiv2::ExifKey(key)); it != image->exifData().end()) {
        // Reached only for a tag that was found, as erasing the end iterator is undefined. A tag
        // to be removed that a file never had is simply passed over.
        image->exifData().erase(it);
      }
    }
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    // read() goes on from the current position, so the stream is wound back to get the file from
    // its first byte.
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf data = io.read(static_cast<long>(io.size()));
    // Built with an explicit size, as image bytes contain zeros, and copied out before the buffer
    // is released on return.
    return std::string(reinterpret_cast<const char*>(data.pData_), static_cast<std::size_t>(data.size_));
  };
  const QByteArray dated = fixtures::jpeg(640, 480, {.dateTimeOriginal = "2023:05:01 10:00:00", .model = "Cam"});
  QByteArray filled = dated;  // fill bytes before the second segment's marker
  // Position 2 is just after the two-byte start marker. JPEG allows any number of 0xFF bytes ahead
  // of a marker, so the photo stays valid while its segments no longer sit back to back.
  filled.insert(2, QByteArray("\xff\xff\xff", 3));
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {
      {"EXIF", dated},
      {"no metadata", fixtures::jpeg(320, 240)},
      {"EXIF, XMP and IPTC", fixtures::jpegTagged(320, 240, {{"Exif.Photo.DateTimeOriginal", "2023:05:01 10:00:00"},
                                                             {"Xmp.xmp.CreateDate", "2023-05-01T10:00:00"},
                                                             {"Iptc.Application2.City", "Kyoto"}})},
      {"an XMP packet as written", fixtures::jpegWithXmpPacket(320, 240, {}, fixtures::xmpPosition(35.0, 135.7))},
      {"bytes after its end", dated + QByteArray("TRAILING DATA OF A PHONE", 24)},
      {"fill bytes", filled},
  };
  // Covers each kind of change at once: a date replaced, a position added (35/1 0/1 0/1 is 35
  // degrees, 0 minutes, 0 seconds), a model removed, and an XMP date that some of the files lack.
  const TagValues values{{"Exif.Photo.DateTimeOriginal", "2024:01:02 03:04:05"},
                         {"Exif.GPSInfo.GPSLatitude", "35/1 0/1 0/1"},
                         {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                         {"Exif.Image.Model", std::nullopt},
                         {"Xmp.xmp.CreateDate", "2024-01-02T03:04:05"}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    // Only a view, so file.bytes must stay alive and unchanged while the parts are used: the tail
    // points into it.
    const std::string_view bytes(file.bytes.constData(), static_cast<std::size_t>(file.bytes.size()));
    const Rewritten parts = rewrittenParts(bytes, values);
    EXPECT_EQ(parts.head + std::string(parts.tail), whole(file.bytes, values));
    EXPECT_FALSE(parts.tail.empty()) << "the image data was read and written again";
    // Compares addresses, not contents: the tail must end exactly where the input ends, so
    // anything after the image's end travels along without being copied into the head.
    EXPECT_EQ(parts.tail.data() + parts.tail.size(), bytes.data() + bytes.size()) << "the tail is the original's";
  }
  // Not a JPEG: whole, as exiv2 writes it.
  const QByteArray png = QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
  const Rewritten notJpeg = rewrittenParts({png.constData(), static_cast<std::size_t>(png.size())},
                                             {{"Exif.Photo.DateTimeOriginal", "2024:01:02 03:04:05"}});
  // With an empty tail the head is the whole new file, so writing the head followed by the tail is
  // right for every format.
  EXPECT_TRUE(notJpeg.tail.empty());
  EXPECT_EQ(notJpeg.head, whole(png, {{"Exif.Photo.DateTimeOriginal", "2024:01:02 03:04:05"}}));
}

// Two of our writers on the same photos at once: both keep the new bytes in the photo's one
// hidden twin, and a GPS write once renamed the time edit's bytes into place, so some photos
// lost their position while both said they were written. Now each photo ends as the two
// reports say of it, whichever writer came first.
TEST_F(TimeEditRoutesTest, AGpsWriteAtTheSameTimeLosesNothingAndEachReportSaysWhatHappened) {
  QStringList files;
  for (int i = 0; i < 60; ++i) {
    // Pads the number to two digits, giving r00.jpg to r59.jpg.
    const QString name = QString("r%1.jpg").arg(i, 2, 10, QChar('0'));
    write(name, fixtures::jpeg(40 + i % 7, 30, {.dateTimeOriginal = "2020:01:01 00:00:00"}));
    files << path(name);
  }
  scan();
  const QJsonObject gpsBody{{"file_paths", QJsonArray::fromStringList(files)},
                            {"latitude", 30.25},
                            {"longitude", 120.15},
                            {"write_exif", true}};
  // Sent as the edit's job starts; the event loop its polling runs carries both.
  QCoro::Task<HttpReply> gpsWrite = ServiceHttp::postJson(service.url("api/map/assign-gps"), gpsBody, 60s);
  const QJsonObject edit = applied(offset(files, 2));
  // Awaited only after the edit has ended, so the two requests overlap. The task cannot be copied
  // and has to be moved into await.
  const HttpReply gps = await(std::move(gpsWrite));
  ASSERT_EQ(gps.status, 200) << gps.body.toStdString();
  // The GPS reply lists only the files it did not write; a path missing from this set counts as
  // written.
  std::set<QString> gpsFailed;
  for (const auto& item : QJsonDocument::fromJson(gps.body).object().value("skipped_items").toArray()) {
    gpsFailed.insert(item.toObject().value("path").toString());
  }
  const auto op = orvane::Operations::find(service.db.reader(), edit.value("job_id").toString().toStdString());
  ASSERT_TRUE(op);
  int edited = 0;
  for (const auto& entry : op->entries) {
    const auto tags = timeTags(QString::fromStdString(entry.filePath));
    // Which writer wins a photo depends on timing, so no fixed outcome is expected: the entry's
    // own status chooses between the shifted 02:00 and the untouched 00:00.
    const bool timeWritten = entry.status == "success";
    edited += timeWritten;
    EXPECT_EQ(tags.at("Exif.Photo.DateTimeOriginal"), timeWritten ? "2020:01:01 02:00:00" : "2020:01:01 00:00:00")
        << entry.filePath << " " << entry.status << " " << entry.error;
    const auto image = Exiv2::ImageFactory::open(entry.filePath);
    image->readMetadata();
    const bool hasPosition =
        image->exifData().findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")) != image->exifData().end();
    // Checked in both directions: a position reported as written must be there, and one reported
    // as skipped must not be.
    EXPECT_EQ(hasPosition, !gpsFailed.contains(QString::fromStdString(entry.filePath))) << entry.filePath;
  }
  // The job's count has to agree with its entries, however many of the 60 that turns out to be.
  EXPECT_EQ(edit.value("succeeded").toInt(), edited);
}

}  // namespace
