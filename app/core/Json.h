#pragma once

// Strict JSON coding of the program's records.
//
// A record lists its fields once, in a member template that both directions use:
//
//   struct GalleryLite {
//     std::optional<qint64> totalFiles;
//     template <class Fields> void fields(Fields& f) { f.optional("totalFiles", totalFiles); }
//   };
//
// Field names are written in camelCase. Replies of the core service use snake_case wire
// keys ("total_files"); the program's own files use the field names themselves. Decoding
// is strict: a missing required key, or any value of the wrong JSON type, fails the whole
// record. A JSON null counts as absent. Integral numbers are accepted for doubles, never
// the other way round. Keys of maps are data and stay as they are.

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <vector>

namespace json {

enum class Keys {
  Wire,    // snake_case keys of the core service
  Fields,  // the field names, for the program's own files
};

// "totalSizeMb" -> "total_size_mb".
QString snakeCase(const char* fieldName);
QString keyFor(const char* fieldName, Keys keys);

// Dates in the program's own files are seconds since 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateOffset = 978307200;
double toReferenceSeconds(const QDateTime& date);
QDateTime fromReferenceSeconds(double seconds);

class Decoder;
class Encoder;

template <class T>
concept Record = requires(T& value, Decoder& decoder) { value.fields(decoder); };

template <class T>
struct Codec;

template <>
struct Codec<bool> {
  static bool decode(const QJsonValue& v, bool& out, Keys) {
    if (!v.isBool()) return false;
    out = v.toBool();
    return true;
  }
  static QJsonValue encode(bool v, Keys) { return v; }
};

template <>
struct Codec<qint64> {
  static bool decode(const QJsonValue& v, qint64& out, Keys) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d)) return false;
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 i = v.toInteger(sentinel);
    if (i == sentinel) return false;
    out = i;
    return true;
  }
  static QJsonValue encode(qint64 v, Keys) { return v; }
};

template <>
struct Codec<int> {
  static bool decode(const QJsonValue& v, int& out, Keys k) {
    qint64 wide = 0;
    if (!Codec<qint64>::decode(v, wide, k)) return false;
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(wide);
    return true;
  }
  static QJsonValue encode(int v, Keys) { return v; }
};

template <>
struct Codec<double> {
  static bool decode(const QJsonValue& v, double& out, Keys) {
    if (!v.isDouble()) return false;
    out = v.toDouble();
    return true;
  }
  static QJsonValue encode(double v, Keys) { return v; }
};

template <>
struct Codec<QString> {
  static bool decode(const QJsonValue& v, QString& out, Keys) {
    if (!v.isString()) return false;
    out = v.toString();
    return true;
  }
  static QJsonValue encode(const QString& v, Keys) { return v; }
};

template <>
struct Codec<QDateTime> {
  static bool decode(const QJsonValue& v, QDateTime& out, Keys) {
    if (!v.isDouble()) return false;
    out = fromReferenceSeconds(v.toDouble());
    return true;
  }
  static QJsonValue encode(const QDateTime& v, Keys) { return toReferenceSeconds(v); }
};

// Raw bytes travel as Base64 text.
template <>
struct Codec<QByteArray> {
  static bool decode(const QJsonValue& v, QByteArray& out, Keys) {
    if (!v.isString()) return false;
    auto result = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return false;
    out = *result;
    return true;
  }
  static QJsonValue encode(const QByteArray& v, Keys) { return QString::fromLatin1(v.toBase64()); }
};

template <class T>
struct Codec<std::vector<T>> {
  static bool decode(const QJsonValue& v, std::vector<T>& out, Keys k) {
    if (!v.isArray()) return false;
    const QJsonArray array = v.toArray();
    std::vector<T> result;
    result.reserve(static_cast<size_t>(array.size()));
    for (const QJsonValue& item : array) {
      T element{};
      if (!Codec<T>::decode(item, element, k)) return false;
      result.push_back(std::move(element));
    }
    out = std::move(result);
    return true;
  }
  static QJsonValue encode(const std::vector<T>& v, Keys k) {
    QJsonArray array;
    for (const T& item : v) array.append(Codec<T>::encode(item, k));
    return array;
  }
};

template <>
struct Codec<QStringList> {
  static bool decode(const QJsonValue& v, QStringList& out, Keys k) {
    std::vector<QString> items;
    if (!Codec<std::vector<QString>>::decode(v, items, k)) return false;
    out = QStringList(items.begin(), items.end());
    return true;
  }
  static QJsonValue encode(const QStringList& v, Keys) { return QJsonArray::fromStringList(v); }
};

// Count maps and other keyed data: the keys are data, never converted.
template <class T>
struct Codec<QMap<QString, T>> {
  static bool decode(const QJsonValue& v, QMap<QString, T>& out, Keys k) {
    if (!v.isObject()) return false;
    const QJsonObject object = v.toObject();
    QMap<QString, T> result;
    for (auto it = object.begin(); it != object.end(); ++it) {
      T element{};
      if (!Codec<T>::decode(it.value(), element, k)) return false;
      result.insert(it.key(), std::move(element));
    }
    out = std::move(result);
    return true;
  }
  static QJsonValue encode(const QMap<QString, T>& v, Keys k) {
    QJsonObject object;
    for (auto it = v.begin(); it != v.end(); ++it) object.insert(it.key(), Codec<T>::encode(it.value(), k));
    return object;
  }
};

// Reads a record's fields out of a JSON object; the first failure sticks.
class Decoder {
 public:
  Decoder(const QJsonObject& object, Keys keys) : object_(object), keys_(keys) {}

  template <class T>
  void required(const char* name, T& out) {
    if (!ok_) return;
    const QJsonValue v = lookup(name);
    if (v.isUndefined() || v.isNull()) return fail(name, "missing");
    if (!Codec<T>::decode(v, out, keys_)) fail(name, "wrong type");
  }

  template <class T>
  void optional(const char* name, std::optional<T>& out) {
    if (!ok_) return;
    const QJsonValue v = lookup(name);
    if (v.isUndefined() || v.isNull()) {
      out.reset();
      return;
    }
    T value{};
    if (!Codec<T>::decode(v, value, keys_)) return fail(name, "wrong type");
    out = std::move(value);
  }

  // An optional key whose absence keeps the field's default value.
  template <class T>
  void defaulted(const char* name, T& out) {
    std::optional<T> value;
    optional(name, value);
    if (value) out = std::move(*value);
  }

  bool ok() const { return ok_; }
  const QString& error() const { return error_; }
  void fail(const char* name, const char* why) {
    if (!ok_) return;
    ok_ = false;
    error_ = QStringLiteral("%1: %2").arg(keyFor(name, keys_), QLatin1String(why));
  }

 private:
  // The wire key of a field; a key spelled exactly as the field's name matches as well.
  QJsonValue lookup(const char* name) const {
    const QJsonValue v = object_.value(keyFor(name, keys_));
    if (!v.isUndefined() || keys_ != Keys::Wire) return v;
    return object_.value(QLatin1String(name));
  }

  const QJsonObject& object_;
  Keys keys_;
  bool ok_ = true;
  QString error_;
};

// Writes a record's fields; absent optionals are left out.
class Encoder {
 public:
  explicit Encoder(Keys keys) : keys_(keys) {}

  template <class T>
  void required(const char* name, const T& value) {
    object_.insert(keyFor(name, keys_), Codec<T>::encode(value, keys_));
  }
  template <class T>
  void optional(const char* name, const std::optional<T>& value) {
    if (value) required(name, *value);
  }
  template <class T>
  void defaulted(const char* name, const T& value) {
    required(name, value);
  }

  QJsonObject object() const { return object_; }

 private:
  Keys keys_;
  QJsonObject object_;
};

template <Record T>
struct Codec<T> {
  static bool decode(const QJsonValue& v, T& out, Keys k) {
    if (!v.isObject()) return false;
    const QJsonObject object = v.toObject();
    Decoder decoder(object, k);
    T value{};
    value.fields(decoder);
    if (!decoder.ok()) return false;
    out = std::move(value);
    return true;
  }
  static QJsonValue encode(const T& v, Keys k) {
    Encoder encoder(k);
    T copy = v;  // fields() is shared with decoding and so not const
    copy.fields(encoder);
    return encoder.object();
  }
};

// Decodes a whole document. On failure the result is empty and error (if given) says why.
template <class T>
std::optional<T> decode(const QByteArray& text, Keys keys = Keys::Wire, QString* error = nullptr) {
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    if (error) *error = parseError.errorString();
    return std::nullopt;
  }
  const QJsonValue root = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
  if constexpr (Record<T>) {
    if (!root.isObject()) {
      if (error) *error = QStringLiteral("not an object");
      return std::nullopt;
    }
    const QJsonObject object = doc.object();  // the decoder keeps a reference
    Decoder decoder(object, keys);
    T value{};
    value.fields(decoder);
    if (!decoder.ok()) {
      if (error) *error = decoder.error();
      return std::nullopt;
    }
    return value;
  } else {
    T value{};
    if (!Codec<T>::decode(root, value, keys)) {
      if (error) *error = QStringLiteral("wrong type");
      return std::nullopt;
    }
    return value;
  }
}

// Compact JSON text of a record.
template <Record T>
QByteArray encode(const T& value, Keys keys = Keys::Fields) {
  return QJsonDocument(Codec<T>::encode(value, keys).toObject()).toJson(QJsonDocument::Compact);
}

}  // namespace json
