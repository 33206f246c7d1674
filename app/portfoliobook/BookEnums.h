#pragma once

#include "core/Json.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>

// The closed vocabularies of the book, each stored as its raw string. Reading a raw string is an
// exact, case-sensitive match; anything else is no value (and fails a JSON document).
enum class Align { left, center, right };
enum class PageKind { cover, colophon, halftitle, preface, divider, plate, diptych, index, technical, backcover };
enum class LayoutDirection { whitespace, cinematic, editorial };
enum class FontFamily { songti, sans, latin };
enum class BackgroundMode { colorField, edgeExtension, textureField };

template <class E>
struct BookEnumNames;
template <>
struct BookEnumNames<Align> {
  static constexpr std::array<std::string_view, 3> names{"left", "center", "right"};
};
template <>
struct BookEnumNames<PageKind> {
  static constexpr std::array<std::string_view, 10> names{"cover",   "colophon", "halftitle", "preface",
                                                          "divider", "plate",    "diptych",   "index",
                                                          "technical", "backcover"};
};
template <>
struct BookEnumNames<LayoutDirection> {
  static constexpr std::array<std::string_view, 3> names{"whitespace", "cinematic", "editorial"};
};
template <>
struct BookEnumNames<FontFamily> {
  static constexpr std::array<std::string_view, 3> names{"songti", "sans", "latin"};
};
template <>
struct BookEnumNames<BackgroundMode> {
  static constexpr std::array<std::string_view, 3> names{"colorField", "edgeExtension", "textureField"};
};

template <class E>
concept BookEnum = requires { BookEnumNames<E>::names; };

template <BookEnum E>
QString rawValue(E value) {
  const std::string_view name = BookEnumNames<E>::names[static_cast<size_t>(value)];
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

template <BookEnum E>
std::optional<E> fromRawValue(const QString& raw) {
  const auto& names = BookEnumNames<E>::names;
  for (size_t i = 0; i < names.size(); ++i) {
    if (raw == QLatin1String(names[i].data(), static_cast<qsizetype>(names[i].size()))) return static_cast<E>(i);
  }
  return std::nullopt;
}

// "Folio 素册", "Frame 帧", "Grid 辑".
QString displayName(LayoutDirection direction);
// The page-number style of a direction: "folio", "frame" or "grid".
QString styleName(LayoutDirection direction);

namespace json {
template <BookEnum E>
struct Codec<E> {
  static bool decode(const QJsonValue& v, E& out, Keys) {
    if (!v.isString()) return false;
    const auto value = fromRawValue<E>(v.toString());
    if (!value) return false;
    out = *value;
    return true;
  }
  static QJsonValue encode(E v, Keys) { return rawValue(v); }
};
}  // namespace json
