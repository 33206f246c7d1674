/*
 * Writes and reads the envelope through the shared JSON codec, using field names as keys.
 */
#include "ColdCacheEnvelope.h"

#include "Json.h"

QByteArray ColdCacheEnvelope::toFileBytes() const { return json::encode(*this, json::Keys::Fields); }

std::optional<ColdCacheEnvelope> ColdCacheEnvelope::fromFileBytes(const QByteArray& bytes) {
  return json::decode<ColdCacheEnvelope>(bytes, json::Keys::Fields);
}
