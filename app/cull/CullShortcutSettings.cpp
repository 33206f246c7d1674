/*
 * Keeps the action-to-key map in memory, fills it from the preferences at construction and writes
 * it back whole after a change. Keys from the preferences or the user pass normalizedKey first, so
 * lookups can compare plain lower-case strings. Uniqueness is kept in two ways: setKey refuses a
 * key another action holds, while load gives the later action a different one.
 */
#include "CullShortcutSettings.h"

#include "core/Settings.h"

#include <QTextBoundaryFinder>
#include <QVariantMap>

CullShortcutSettings& CullShortcutSettings::shared() {
  // Allocated once and never deleted, so it stays usable while other static objects are destroyed.
  static CullShortcutSettings* settings = new CullShortcutSettings;
  return *settings;
}

CullShortcutSettings::CullShortcutSettings(QObject* parent) : QObject(parent) { load(); }

QString CullShortcutSettings::key(CullShortcutAction action) const {
  const auto it = keys_.find(action);
  return it != keys_.end() ? it->second : cullshortcut::defaultKey(action);
}

QString CullShortcutSettings::displayKey(CullShortcutAction action) const { return key(action).toUpper(); }

std::optional<CullShortcutAction> CullShortcutSettings::action(const QString& raw) const {
  const QString typed = raw.toLower();
  for (CullShortcutAction a : cullshortcut::kAllActions) {
    if (key(a) == typed) return a;
  }
  return std::nullopt;
}

std::optional<QString> CullShortcutSettings::normalizedKey(const QString& raw) {
  const QString key = raw.trimmed().toLower();
  if (key.isEmpty()) return std::nullopt;
  // One user-perceived character.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, key);
  // toNextBoundary gives the end of the first character: for "ab" that is 1 against a size of 2,
  // so the text is refused.
  if (graphemes.toNextBoundary() != key.size()) return std::nullopt;
  const char32_t first = key.toUcs4().front();
  const bool asciiAlnum =
      (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || (first >= '0' && first <= '9');
  return asciiAlnum ? std::optional<QString>(key) : std::nullopt;
}

QString CullShortcutSettings::uniqueKey(const QString& candidate, QSet<QString>& used) {
  if (!used.contains(candidate)) {
    used.insert(candidate);
    return candidate;
  }
  // Eleven actions share 36 candidates, so a free one is found before the loop runs out.
  for (const QChar c : QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789")) {
    if (!used.contains(QString(c))) {
      used.insert(QString(c));
      return QString(c);
    }
  }
  return candidate;
}

void CullShortcutSettings::load() {
  std::map<CullShortcutAction, QString> map;
  QSet<QString> used;
  // A stored value that is not a map of texts is ignored as a whole.
  QVariantMap stored;
  const QVariant value = Settings::shared().value(kSettingsKey);
  if (value.typeId() == QMetaType::QVariantMap) {
    stored = value.toMap();
    for (const QVariant& v : std::as_const(stored)) {
      if (v.typeId() != QMetaType::QString) {
        stored.clear();
        break;
      }
    }
  }
  // Stored keys are claimed first, in table order. Of two actions storing the same key, the
  // earlier keeps it and the later is left to the next pass.
  for (CullShortcutAction a : cullshortcut::kAllActions) {
    const auto it = stored.find(cullshortcut::rawValue(a));
    if (it == stored.end()) continue;
    const auto key = normalizedKey(it->toString());
    if (key && !used.contains(*key)) {
      map[a] = *key;
      used.insert(*key);
    }
  }
  // Defaults fill the gaps only now, so they cannot take a key that was stored. With just pick
  // stored as "x", reject finds its default "x" used and gets "a".
  for (CullShortcutAction a : cullshortcut::kAllActions) {
    if (!map.contains(a)) map[a] = uniqueKey(cullshortcut::defaultKey(a), used);
  }
  keys_ = std::move(map);
  emit keysChanged();
}

void CullShortcutSettings::save() {
  QVariantMap stored;
  for (const auto& [a, key] : keys_) stored.insert(cullshortcut::rawValue(a), key);
  Settings::shared().setValue(kSettingsKey, stored);
}

void CullShortcutSettings::reset() {
  QSet<QString> used;
  for (CullShortcutAction a : cullshortcut::kAllActions) {
    // The defaults all differ, so each comes back unchanged. The signal follows every assignment;
    // the write comes once, after the loop.
    keys_[a] = uniqueKey(cullshortcut::defaultKey(a), used);
    emit keysChanged();
  }
  save();
}

CullShortcutUpdate CullShortcutSettings::setKey(const QString& raw, CullShortcutAction action) {
  const auto key = normalizedKey(raw);
  if (!key) return {CullShortcutUpdate::Kind::invalid, std::nullopt};
  for (CullShortcutAction other : cullshortcut::kAllActions) {
    // The action itself is skipped, so binding it again to its present key counts as saved.
    if (other != action && this->key(other) == *key) return {CullShortcutUpdate::Kind::duplicate, other};
  }
  keys_[action] = *key;
  emit keysChanged();
  save();
  return {CullShortcutUpdate::Kind::saved, std::nullopt};
}
