/*
 * Works out what the calling application may see and turns asset rows into records. An operation
 * first asks visibility() for the caller's rights, then passes the result to findAsset(), which
 * reads one row through assetRow() and drops it if hidden. findAsset() takes no lock itself, so
 * the caller must hold the mutex of the connection it passes.
 */
#include "LibraryState.h"

#include <QTimeZone>

#include <cmath>

namespace photolib {

namespace {

// Rounds to whole milliseconds: 12.3456 s becomes 12346 ms. Truncating could lose a millisecond
// when the product falls just under a whole number.
std::optional<QDateTime> dateFrom(const std::optional<double>& seconds) {
  if (!seconds) return std::nullopt;
  // In UTC: turning 100,000 dates into local time would cost more than the whole fetch.
  return QDateTime::fromMSecsSinceEpoch(std::llround(*seconds * 1000.0), Qt::UTC);
}

}  // namespace

LibraryState::LibraryState(PhotoLibrary::Options options_, QString root_)
    : options(std::move(options_)), root(std::move(root_)), access(options.accessFile) {}

Visibility LibraryState::visibility() const {
  Visibility visibility;
  if (options.owner) {
    visibility.everything = true;
    return visibility;
  }
  const AccessGrant grant = access.grant(options.application);
  if (grant.status == AuthorizationStatus::Authorized) {
    visibility.everything = true;
  } else if (grant.status == AuthorizationStatus::Limited) {
    visibility.application = options.application;
    visibility.limited = QSet<QString>(grant.limitedIdentifiers.begin(), grant.limitedIdentifiers.end());
  }
  // Any other status leaves application empty, which seesNothing() reports.
  return visibility;
}

// Reads by position, so the numbers must follow the order of kAssetColumns.
AssetRow LibraryState::assetRow(const SqlQuery& query, bool withCreator) {
  AssetRow row;
  row.seq = query.integer(0);
  Asset& asset = row.asset;
  asset.localIdentifier = query.text(1);
  asset.mediaType = static_cast<MediaType>(query.integer(2));
  asset.mediaSubtypes = static_cast<quint32>(query.integer(3));
  asset.pixelWidth = static_cast<int>(query.integer(4));
  asset.pixelHeight = static_cast<int>(query.integer(5));
  asset.duration = query.real(6);
  asset.creationDate = dateFrom(query.optionalReal(7));
  if (!query.isNull(8) && !query.isNull(9)) asset.location = Coordinate{query.real(8), query.real(9)};
  asset.isFavorite = query.integer(10) != 0;
  asset.trashedDate = dateFrom(query.optionalReal(11));
  if (withCreator) row.creator = query.text(12);
  return row;
}

std::optional<AssetRow> LibraryState::findAsset(LibraryDatabase& db, const QString& localIdentifier,
                                                const Visibility& visibility, bool includeDeleted) const {
  // Must come before sees(), where an empty application would match an empty creator.
  if (visibility.seesNothing()) return std::nullopt;
  const QByteArray sql = QByteArray("SELECT ") + kAssetColumns + " FROM asset WHERE local_id = ?" +
                        (includeDeleted ? "" : " AND trashed_date IS NULL");
  SqlQuery select = db.query(sql.constData());
  select.bind(1, localIdentifier);
  if (!select.next()) return std::nullopt;
  AssetRow row = assetRow(select);
  if (!visibility.sees(row.asset.localIdentifier, row.creator)) return std::nullopt;
  return row;
}

// Without a slash the whole string comes back.
QString LibraryState::uuidOf(const QString& localIdentifier) { return localIdentifier.section(QLatin1Char('/'), 0, 0); }

}  // namespace photolib
