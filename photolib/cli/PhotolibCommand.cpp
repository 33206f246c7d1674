/*
 * Carries out one command of the photo library tool per call of run and turns the outcome into an
 * exit status. Named options are taken out of the argument list first, then the positional words,
 * so in the branches that check for it whatever is left over marks a mistyped command. A branch
 * that needs the library opens it after its arguments are parsed; edits other than recover travel
 * in a ChangeSet through perform. Results go to out_, problems to err_. The access and fault
 * branches work on files of their own and open no library.
 */
#include "PhotolibCommand.h"

#include "photolib/FaultPlan.h"
#include "photolib/LibraryLocation.h"
#include "photolib/PhotoLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <optional>

using namespace photolib;

namespace {

// The command's own identity when it adds photos: the library's owner, like the system's
// photos application.
const QString kCommandApplication = QStringLiteral("org.orvane.photolib");

// Takes options out of an argument list, leaving the positional arguments.
class Arguments {
 public:
  explicit Arguments(QStringList list) : list_(std::move(list)) {}

  bool flag(const QString& name) { return list_.removeAll(name) > 0; }
  // The value after name; missing when name is absent. A name without value is an error.
  std::optional<QString> option(const QString& name, bool& error) {
    // Looks through the whole list, so an option may stand before or after the positional words.
    // Just the first occurrence is taken; a second one stays in rest(), where the leftover checks
    // see it.
    const qsizetype at = list_.indexOf(name);
    if (at < 0) return std::nullopt;
    if (at + 1 >= list_.size()) {
      // Set here and never cleared, so one variable can collect the errors of several calls and be
      // tested once after the last.
      error = true;
      return std::nullopt;
    }
    // The next word is the value even when it starts with a dash, which "--location -33.9,151.2"
    // depends on.
    const QString value = list_.at(at + 1);
    list_.remove(at, 2);
    return value;
  }
  // Every value after name up to the next option.
  QStringList values(const QString& name) {
    const qsizetype at = list_.indexOf(name);
    if (at < 0) return {};
    QStringList values;
    // Stops at the next word that starts with "--" or at the end: in "--limited A B --x" end goes
    // from 1 to 3, and three words from the name on are removed. A positional word placed after
    // the values would be taken as one of them.
    qsizetype end = at + 1;
    while (end < list_.size() && !list_.at(end).startsWith(QLatin1String("--"))) values << list_.at(end++);
    list_.remove(at, end - at);
    return values;
  }
  QString take() { return list_.isEmpty() ? QString() : list_.takeFirst(); }
  const QStringList& rest() const { return list_; }

 private:
  QStringList list_;
};

QString mediaTypeWord(MediaType type) {
  return type == MediaType::Image ? QStringLiteral("image") : type == MediaType::Video ? QStringLiteral("video")
                                                                                     : QStringLiteral("unknown");
}

// The bits are tested independently and in a fixed order: HDR and Screenshot together give ["hdr",
// "screenshot"]. Bits without a word here are left out.
QJsonArray subtypeWords(quint32 subtypes) {
  QJsonArray words;
  if (subtypes & MediaSubtype::Panorama) words << QStringLiteral("panorama");
  if (subtypes & MediaSubtype::HDR) words << QStringLiteral("hdr");
  if (subtypes & MediaSubtype::Screenshot) words << QStringLiteral("screenshot");
  if (subtypes & MediaSubtype::Live) words << QStringLiteral("live");
  return words;
}

QJsonValue dateJson(const std::optional<QDateTime>& date) {
  if (!date) return QJsonValue::Null;
  // Local time with its offset from UTC.
  const QDateTime local = date->toLocalTime();
  // Qt writes an offset for a time that carries a fixed one, but none for plain local time, hence
  // the conversion. Noon UTC on a machine two hours ahead becomes "…T14:00:00+02:00".
  return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QJsonObject assetJson(const PhotoLibrary& library, const Asset& asset, bool withPaths) {
  QJsonArray resources;
  // resourceFilePath finds a resource by its position in resources(), so the count has to advance
  // once per turn of the loop, with or without paths.
  int ordinal = 0;
  for (const AssetResource& resource : library.resources(asset.localIdentifier)) {
    QJsonObject object{{"type", resourceTypeWord(resource.type)},
                       {"originalFilename", resource.originalFilename},
                       {"pixelWidth", resource.pixelWidth},
                       {"pixelHeight", resource.pixelHeight},
                       {"uti", resource.uti},
                       {"byteSize", resource.byteSize}};
    if (withPaths) object.insert("path", library.resourceFilePath(asset.localIdentifier, ordinal));
    resources << object;
    ++ordinal;
  }
  QJsonObject object{{"localIdentifier", asset.localIdentifier},
                     {"mediaType", mediaTypeWord(asset.mediaType)},
                     {"mediaSubtypes", subtypeWords(asset.mediaSubtypes)},
                     {"pixelWidth", asset.pixelWidth},
                     {"pixelHeight", asset.pixelHeight},
                     {"duration", asset.duration},
                     {"creationDate", dateJson(asset.creationDate)},
                     {"location", asset.location ? QJsonValue(QJsonObject{{"latitude", asset.location->latitude},
                                                                          {"longitude", asset.location->longitude}})
                                                 : QJsonValue(QJsonValue::Null)},
                     {"isFavorite", asset.isFavorite},
                     {"resources", resources}};
  // This key is left out when there is no date, whereas creationDate and location stay in the
  // object as null.
  if (asset.trashedDate) object.insert("trashedDate", dateJson(asset.trashedDate));
  return object;
}

// One line for people to read, such as "ID  image  4032×3024  no date  A.HEIC + A.MOV". A date is
// shown in local time without an offset, unlike in assetJson.
QString assetLine(const PhotoLibrary& library, const Asset& asset) {
  QStringList names;
  for (const AssetResource& resource : library.resources(asset.localIdentifier)) names << resource.originalFilename;
  QString line = QStringLiteral("%1  %2  %3×%4")
                     .arg(asset.localIdentifier, mediaTypeWord(asset.mediaType))
                     .arg(asset.pixelWidth)
                     .arg(asset.pixelHeight);
  line += QStringLiteral("  ") +
          (asset.creationDate ? asset.creationDate->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                              : QStringLiteral("no date"));
  if (asset.location) line += QStringLiteral("  %1,%2").arg(asset.location->latitude).arg(asset.location->longitude);
  if (asset.isFavorite) line += QStringLiteral("  ★");
  return line + QStringLiteral("  ") + names.join(QStringLiteral(" + "));
}

// Both texts have to be numbers in full, so a missing word, which arrives empty, is refused as
// well. The limits themselves are allowed: 90 and -180 pass, 90.5 as a latitude does not. The
// decimal sign is a point whatever the system's language.
std::optional<Coordinate> parseCoordinate(const QString& latitude, const QString& longitude) {
  bool latOk = false;
  bool lonOk = false;
  const Coordinate coordinate{latitude.toDouble(&latOk), longitude.toDouble(&lonOk)};
  if (!latOk || !lonOk || std::abs(coordinate.latitude) > 90 || std::abs(coordinate.longitude) > 180) return std::nullopt;
  return coordinate;
}

}  // namespace

// Returns kUsage so that a caller can report and leave in one statement. The text goes to err_,
// which keeps out_ fit for other programs to read.
int PhotolibCommand::usage(const QString& problem) {
  err_ << "orvane-photolib: " << problem << "\n"
       << "usage: orvane-photolib [--library PATH] init | info | verify [--no-hashes] | list [--json] [--media "
          "image|video] [--trashed] | show ID | import FILE [--paired VIDEO] [--name NAME] [--date ISO] [--location "
          "LAT,LON] [--favorite] [--subtype screenshot|panorama] | set-location ID LAT LON|none | favorite ID on|off | "
          "delete ID… | recover ID… | access get | access set STATUS [--limited ID…] | fault set|get|clear …\n";
  return kUsage;
}

int PhotolibCommand::run(QStringList list) {
  Arguments args(std::move(list));
  bool missingValue = false;
  PhotoLibrary::Options options = PhotoLibrary::defaultOptions();
  // Taken before the command word, because take() returns whatever comes first. Other options have
  // to follow the command: "--json list" would be read as the command "--json".
  if (const auto path = args.option(QStringLiteral("--library"), missingValue)) options.path = *path;
  if (missingValue) return usage(QStringLiteral("--library needs a path"));
  options.owner = true;
  options.application = kCommandApplication;
  const QString command = args.take();

  const auto failed = [this](const PlatformError& error) {
    err_ << "orvane-photolib: " << error.description << " (" << error.domain << " " << error.code << ")\n";
    return kFailed;
  };
  std::unique_ptr<PhotoLibrary> library;
  // Reports its own failure, so a branch just returns kFailed. library stays null until this has
  // succeeded, and perform dereferences it, so a branch has to open first.
  const auto open = [&](PhotoLibrary::OpenMode mode) {
    auto opened = PhotoLibrary::open(options, mode);
    if (!opened.ok()) {
      failed(opened.error());
      return false;
    }
    library = std::move(opened.value());
    return true;
  };
  // Reports a failure itself and then returns nothing. A list that comes back empty is still a
  // success, since the callers test the optional and not its content.
  const auto perform = [&](const ChangeSet& changes) -> std::optional<QStringList> {
    auto done = library->performChangesAndWait(changes);
    if (!done.ok()) {
      failed(done.error());
      return std::nullopt;
    }
    return done.value();
  };

  // init and import may create the library; the other commands that open one require it to exist,
  // so a mistyped --library path fails there instead of starting an empty library.
  if (command == QLatin1String("init")) {
    if (!open(PhotoLibrary::OpenMode::CreateIfMissing)) return kFailed;
    out_ << library->path() << "\n";
    return kOk;
  }

  if (command == QLatin1String("info")) {
    if (!open(PhotoLibrary::OpenMode::ExistingOnly)) return kFailed;
    const LibraryInfo info = library->info();
    PhotoLibrary::Options app = options;
    app.owner = false;
    app.application = PhotoLibrary::kApplicationId;
    // The access shown is that of PhotoLibrary::kApplicationId, the id the access command sets,
    // and not of this command, which works as owner.
    const AccessGrant grant = AccessStore(options.accessFile).grant(app.application);
    out_ << "library: " << info.path << "\nuuid: " << info.uuid << "\nschema: " << info.schemaVersion
         << "\nassets: " << info.assets << "\nrecently deleted: " << info.recentlyDeleted
         << "\nresources: " << info.resources << "\nbytes: " << info.bytes << "\naccess of " << app.application << ": "
         << statusWord(grant.status) << "\n";
    return kOk;
  }

  if (command == QLatin1String("verify")) {
    const bool hashes = !args.flag(QStringLiteral("--no-hashes"));
    if (!open(PhotoLibrary::OpenMode::ExistingOnly)) return kFailed;
    const VerifyReport report = library->verify(hashes);
    const auto list = [this](const char* what, const QStringList& items) {
      for (const QString& item : items) out_ << what << ": " << item << "\n";
    };
    list("missing", report.missingFiles);
    list("damaged", report.damagedFiles);
    list("orphan", report.orphanFiles);
    list("leftover", report.leftovers);
    list("database", report.databaseProblems);
    out_ << (report.isClean() ? "clean" : "problems found") << ": " << report.assets << " assets, " << report.files
         << " files\n";
    // Problems found give a failing status even though the check itself ran, so a script can test
    // the status alone.
    return report.isClean() ? kOk : kFailed;
  }

  if (command == QLatin1String("list")) {
    FetchOptions fetch;
    const bool json = args.flag(QStringLiteral("--json"));
    fetch.recentlyDeletedOnly = args.flag(QStringLiteral("--trashed"));
    if (const auto media = args.option(QStringLiteral("--media"), missingValue)) {
      if (*media == QLatin1String("image")) {
        fetch.mediaType = MediaType::Image;
      } else if (*media == QLatin1String("video")) {
        fetch.mediaType = MediaType::Video;
      } else {
        return usage(QStringLiteral("--media is image or video"));
      }
    }
    // --media as the last word sets missingValue; a misspelt option is still in rest(). Both are
    // refused before the library is opened.
    if (missingValue || !args.rest().isEmpty()) return usage(QStringLiteral("list takes --json, --media, --trashed"));
    if (!open(PhotoLibrary::OpenMode::ExistingOnly)) return kFailed;
    const std::vector<Asset> assets = library->fetchAssets(fetch);
    if (json) {
      QJsonArray array;
      for (const Asset& asset : assets) array << assetJson(*library, asset, false);
      out_ << QJsonDocument(array).toJson(QJsonDocument::Indented);
    } else {
      for (const Asset& asset : assets) out_ << assetLine(*library, asset) << "\n";
    }
    return kOk;
  }

  if (command == QLatin1String("show")) {
    const QString id = args.take();
    if (id.isEmpty() || !args.rest().isEmpty()) return usage(QStringLiteral("show takes one identifier"));
    if (!open(PhotoLibrary::OpenMode::ExistingOnly)) return kFailed;
    std::vector<Asset> found = library->fetchAssets(QStringList{id});
    if (found.empty()) {
      // The lookup by identifier came back empty, so the recently deleted assets are fetched and
      // compared one by one. This lets show print a deleted asset too.
      FetchOptions deleted;
      deleted.recentlyDeletedOnly = true;
      for (const Asset& asset : library->fetchAssets(deleted)) {
        if (asset.localIdentifier == id) found.push_back(asset);
      }
    }
    if (found.empty()) return failed(PlatformError::photos(PlatformError::IdentifierNotFound));
    out_ << QJsonDocument(assetJson(*library, found.front(), true)).toJson(QJsonDocument::Indented);
    return kOk;
  }

  if (command == QLatin1String("import")) {
    AssetCreation creation;
    // The options come out before the file is taken; otherwise "import --name X a.jpg" would take
    // "--name" as the file. One missingValue serves the five calls.
    const auto paired = args.option(QStringLiteral("--paired"), missingValue);
    const auto name = args.option(QStringLiteral("--name"), missingValue);
    const auto date = args.option(QStringLiteral("--date"), missingValue);
    const auto location = args.option(QStringLiteral("--location"), missingValue);
    const auto subtype = args.option(QStringLiteral("--subtype"), missingValue);
    creation.isFavorite = args.flag(QStringLiteral("--favorite"));
    const QString file = args.take();
    if (missingValue || file.isEmpty() || !args.rest().isEmpty()) return usage(QStringLiteral("import takes one file"));
    // The ending decides, in lower case: "CLIP.MOV" becomes a Video. With --paired the main file
    // is taken as the Photo whatever its ending, because the video is then the second resource.
    const bool video = !paired && QStringList{"mov", "mp4", "m4v"}.contains(QFileInfo(file).suffix().toLower());
    creation.resources.push_back({video ? ResourceType::Video : ResourceType::Photo, file, name.value_or(QString())});
    if (paired) creation.resources.push_back({ResourceType::PairedVideo, *paired, {}});
    if (date) {
      creation.creationDate = QDateTime::fromString(*date, Qt::ISODate);
      // fromString returns an invalid date for text it cannot read, not an empty optional, so
      // validity is checked separately. A time without an offset is read as local time.
      if (!creation.creationDate->isValid()) return usage(QStringLiteral("--date is an ISO 8601 date and time"));
    }
    if (location) {
      // Splits at the first comma: "48.85,2.35" gives "48.85" and "2.35". In "1,2,3" the second
      // part is "2,3", which is no number and is refused, as is a text without a comma.
      creation.location = parseCoordinate(location->section(QLatin1Char(','), 0, 0), location->section(QLatin1Char(','), 1));
      if (!creation.location) return usage(QStringLiteral("--location is LAT,LON"));
    }
    // An absent option equals neither word and is also false in the last test, so it leaves
    // mediaSubtypes as it was and is no error.
    if (subtype == QStringLiteral("screenshot")) {
      creation.mediaSubtypes = MediaSubtype::Screenshot;
    } else if (subtype == QStringLiteral("panorama")) {
      creation.mediaSubtypes = MediaSubtype::Panorama;
    } else if (subtype) {
      return usage(QStringLiteral("--subtype is screenshot or panorama"));
    }
    // Opened after the last check, because this mode may create a library, which a usage error
    // should not leave behind.
    if (!open(PhotoLibrary::OpenMode::CreateIfMissing)) return kFailed;
    ChangeSet changes;
    changes.creations.push_back(creation);
    const auto ids = perform(changes);
    if (!ids) return kFailed;
    out_ << ids->join(QLatin1Char('\n')) << "\n";
    return kOk;
  }

  if (command == QLatin1String("set-location")) {
    const QString id = args.take();
    const QString first = args.take();
    ChangeSet changes;
    // "set-location ID none" removes the location by sending an empty optional. With a further
    // word after none the other branch runs, where "none" fails as a latitude and the usage is
    // shown.
    if (first == QLatin1String("none") && args.rest().isEmpty()) {
      changes.locationChanges.push_back({id, std::nullopt});
    } else {
      const QString second = args.take();
      const auto coordinate = parseCoordinate(first, second);
      // This also catches "set-location none": the id is then "none", both coordinates are empty
      // and parseCoordinate returns nothing.
      if (id.isEmpty() || !coordinate || !args.rest().isEmpty()) return usage(QStringLiteral("set-location ID LAT LON"));
      changes.locationChanges.push_back({id, coordinate});
    }
    if (!open(PhotoLibrary::OpenMode::ExistingOnly)) return kFailed;
    return perform(changes) ? kOk : kFailed;
  }

  if (command == QLatin1String("favorite")) {
    const QString id = args.take();
    const QString state = args.take();
    if (id.isEmpty() || (state != QLatin1String("on") && state != QLatin1String("off")) || !args.rest().isEmpty()) {
      return usage(QStringLiteral("favorite ID on|off"));
    }
    if (!open(PhotoLibrary::OpenMode::ExistingOnly)) return kFailed;
    ChangeSet changes;
    changes.favoriteChanges.push_back({id, state == QLatin1String("on")});
    return perform(changes) ? kOk : kFailed;
  }

  if (command == QLatin1String("delete") || command == QLatin1String("recover")) {
    const QStringList ids = args.rest();
    if (ids.isEmpty()) return usage(command + QStringLiteral(" takes identifiers"));
    if (!open(PhotoLibrary::OpenMode::ExistingOnly)) return kFailed;
    if (command == QLatin1String("recover")) {
      // Recovering is a call of its own and no part of a ChangeSet, so its error goes through
      // failed() here.
      const auto recovered = library->recoverDeleted(ids);
      if (!recovered.ok()) return failed(recovered.error());
      return kOk;
    }
    ChangeSet changes;
    changes.deletions = ids;
    return perform(changes) ? kOk : kFailed;
  }

  if (command == QLatin1String("access")) {
    const AccessStore store(options.accessFile);
    const QString action = args.take();
    if (action == QLatin1String("get") && args.rest().isEmpty()) {
      const AccessGrant grant = store.grant(PhotoLibrary::kApplicationId);
      out_ << statusWord(grant.status) << "\n";
      for (const QString& id : grant.limitedIdentifiers) out_ << id << "\n";
      return kOk;
    }
    if (action == QLatin1String("set")) {
      AccessGrant grant;
      // The values are taken before the status word, which has to stand in front of them: "set
      // limited --limited A B" leaves "limited" for take(), while "set --limited A B limited"
      // would use it up as a third identifier.
      grant.limitedIdentifiers = args.values(QStringLiteral("--limited"));
      const auto status = statusFromWord(args.take());
      if (!status || !args.rest().isEmpty()) {
        return usage(QStringLiteral("access set notDetermined|restricted|denied|authorized|limited [--limited ID…]"));
      }
      grant.status = *status;
      QString error;
      if (!store.setGrant(PhotoLibrary::kApplicationId, grant, &error)) {
        err_ << "orvane-photolib: " << error << "\n";
        return kFailed;
      }
      return kOk;
    }
    return usage(QStringLiteral("access get | access set STATUS"));
  }

  if (command == QLatin1String("fault")) {
    const QString file = LibraryLocation::faultFile();
    if (file.isEmpty()) {
      err_ << "orvane-photolib: " << LibraryLocation::kFaultsVariable << " is not set, so faults are off\n";
      return kFailed;
    }
    const QString action = args.take();
    if (action == QLatin1String("clear") && args.rest().isEmpty()) {
      // The result is not looked at: clearing when there is no plan file is a success too.
      QFile::remove(file);
      return kOk;
    }
    if (action == QLatin1String("get") && args.rest().isEmpty()) {
      QFile plan(file);
      // A file that cannot be opened, such as one not there yet, prints nothing and still gives
      // kOk.
      if (plan.open(QIODevice::ReadOnly)) out_ << plan.readAll();
      return kOk;
    }
    if (action == QLatin1String("set")) {
      // Starts from a fresh plan, so an option that is not given gets its empty, zero or default
      // value; nothing is carried over here from an earlier set.
      FaultPlan plan;
      plan.failName = args.option(QStringLiteral("--fail-name"), missingValue).value_or(QString());
      if (const auto error = args.option(QStringLiteral("--error"), missingValue)) {
        const auto parsed = FaultPlan::errorFromText(*error);
        if (!parsed) return usage(QStringLiteral("--error is DOMAIN:CODE"));
        plan.failError = *parsed;
      }
      plan.delayMs = args.option(QStringLiteral("--delay-ms"), missingValue).value_or(QStringLiteral("0")).toInt();
      plan.diskFull = args.flag(QStringLiteral("--disk-full"));
      plan.crashBeforeCommit = args.flag(QStringLiteral("--crash-before-commit"));
      plan.crashAfterCommit = args.flag(QStringLiteral("--crash-after-commit"));
      plan.blockName = args.option(QStringLiteral("--block-name"), missingValue).value_or(QString());
      if (missingValue || !args.rest().isEmpty()) return usage(QStringLiteral("fault set takes the options above"));
      QString error;
      // Reached after the last check, so a faulty command line leaves the file as it was.
      if (!plan.write(file, &error)) {
        err_ << "orvane-photolib: " << error << "\n";
        return kFailed;
      }
      return kOk;
    }
    return usage(QStringLiteral("fault set | fault get | fault clear"));
  }

  return usage(command.isEmpty() ? QStringLiteral("no command") : QStringLiteral("unknown command ") + command);
}
