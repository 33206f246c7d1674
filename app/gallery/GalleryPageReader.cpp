#include "GalleryPageReader.h"

#include "core/ServiceHttp.h"

#include <QSet>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {
constexpr ServiceHttp::Timeout kPageTimeout = 20s;
}

QCoro::Task<GalleryPageReader::Result> GalleryPageReader::read(Request request) {
  std::optional<GalleryPage> whole;
  qint64 offset = request.offset;
  qint64 want = request.want;
  while (true) {
    const qint64 limit = std::min(request.maxRequest, want - (offset - request.offset));
    const QUrl url = request.url(offset, limit);
    if (url.isEmpty()) co_return Result{std::nullopt, GalleryError::badURL()};
    const JsonReply<GalleryPage> reply = co_await ServiceHttp::getJson<GalleryPage>(url, kPageTimeout);
    if (!request.stillWanted()) co_return Result{};
    if (!reply.http.isHttp()) co_return Result{std::nullopt, GalleryError::other(reply.http.errorText)};
    if (!reply.http.isOk()) co_return Result{std::nullopt, GalleryError::http(reply.http.status)};
    if (!reply.value) co_return Result{std::nullopt, GalleryError::unreadable()};
    const auto got = qint64(reply.value->stacks.size());
    if (!whole) {
      whole = *reply.value;
    } else {
      std::vector<GalleryStack> held = std::move(whole->stacks);
      QSet<QString> ids;
      for (const GalleryStack& stack : held) ids.insert(stack.stackId);
      whole = *reply.value;
      for (GalleryStack& stack : whole->stacks) {
        if (!ids.contains(stack.stackId)) held.push_back(std::move(stack));
      }
      whole->stacks = std::move(held);
    }
    offset += got;
    if (request.totalBefore >= 0 && offset - request.offset == got && reply.value->totalStacks) {
      want += std::max<qint64>(0, *reply.value->totalStacks - request.totalBefore);
    }
    const qint64 read = qint64(whole->stacks.size());
    const qint64 total = whole->totalStacks.value_or(read);
    if (got < limit || read >= want || offset >= total) break;
  }
  co_return Result{std::move(whole), std::nullopt};
}
