#pragma once

#include "CullShortcutAction.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <map>
#include <optional>

// The outcome of binding a key: saved, refused as unusable, or taken by another action.
struct CullShortcutUpdate {
  enum class Kind { duplicate, saved, invalid };
  Kind kind = Kind::invalid;
  std::optional<CullShortcutAction> takenBy;  // with duplicate

  bool operator==(const CullShortcutUpdate&) const = default;
};

// The user's cull shortcut keys: one lower-case ASCII letter or digit per action, no two
// actions on one key, kept in the preferences under "OrvaneCullShortcuts.v1" and saved
// whole on every change. The process has one map, shared(); loading never writes.
class CullShortcutSettings : public QObject {
  Q_OBJECT
 public:
  static inline const QString kSettingsKey = QStringLiteral("OrvaneCullShortcuts.v1");

  static CullShortcutSettings& shared();
  // Loads the stored map (tests make instances of their own; the program uses shared()).
  explicit CullShortcutSettings(QObject* parent = nullptr);

  const std::map<CullShortcutAction, QString>& keys() const { return keys_; }
  // The bound key, or the default key without an entry.
  QString key(CullShortcutAction action) const;
  // Upper-cased, for labels: P, X, 0.
  QString displayKey(CullShortcutAction action) const;
  // The first action, in table order, bound to the typed key (lower-cased, not trimmed).
  std::optional<CullShortcutAction> action(const QString& raw) const;
  // Binds and saves; keys are never swapped between actions.
  CullShortcutUpdate setKey(const QString& raw, CullShortcutAction action);
  // Every action back on its default key, saved.
  void reset();

  // Trimmed and lower-cased; one character that is an ASCII letter or digit, else none.
  static std::optional<QString> normalizedKey(const QString& raw);

 signals:
  void keysChanged();

 private:
  void load();
  void save();
  // The candidate when free, else the first free key of "a…z0…9"; taken into used.
  static QString uniqueKey(const QString& candidate, QSet<QString>& used);

  std::map<CullShortcutAction, QString> keys_;
};
