#pragma once

#include "GalleryError.h"
#include "GalleryPage.h"

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Reads a stretch of the gallery's list in turns of at most `maxRequest` stacks, as one page:
// the newest figures, and the stacks of every turn each once (the index may move on between
// turns). A refresh that passes the total it held before reads further by as many stacks as
// have arrived since, so that the stacks in view are still in the list.
class GalleryPageReader {
 public:
  struct Request {
    // The address of `limit` stacks from `offset`; empty when none can be made.
    std::function<QUrl(qint64 offset, qint64 limit)> url;
    // Asked after every reply: false ends the reading with no result.
    std::function<bool()> stillWanted;
    qint64 offset = 0;
    qint64 want = 0;
    qint64 totalBefore = -1;
    qint64 maxRequest = 1000;
  };
  struct Result {
    std::optional<GalleryPage> page;  // none: abandoned, or `error`
    std::optional<GalleryError> error;
  };

  static QCoro::Task<Result> read(Request request);
};
