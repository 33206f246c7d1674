#include "WebBridge.h"

namespace {

QString boolText(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

bool isValidUnicode(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate()) {
      if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) return false;
      ++i;
    } else if (c.isLowSurrogate()) {
      return false;
    }
  }
  return true;
}

}  // namespace

WebBridge::WebBridge(QObject* parent) : QObject(parent) {}

void WebBridge::attach(WebPageHost* page) {
  if (page_ == page && page) return;
  page_ = page;
  setLoaded(false);
}

void WebBridge::markLoaded() {
  setLoaded(true);
  setLastError(std::nullopt);
}

void WebBridge::markFailed(const QString& message) { setLastError(message); }

void WebBridge::applyPendingThemeIfNeeded() {
  if (!pendingTheme_ || !hasLoadedPage()) return;
  const QString theme = *std::exchange(pendingTheme_, std::nullopt);
  send(QStringLiteral("setThemeMode(") + jsString(theme) + QLatin1Char(')'));
}

void WebBridge::applyPendingTabIfNeeded() {
  applyPendingThemeIfNeeded();
  if (pendingDuplicatePhotographyMode_ && hasLoadedPage()) {
    const bool on = *std::exchange(pendingDuplicatePhotographyMode_, std::nullopt);
    send(QStringLiteral("setDuplicatePhotographyMode(") + boolText(on) + QLatin1Char(')'));
  }
  if (pendingTab_ && hasLoadedPage()) {
    const QString tab = *std::exchange(pendingTab_, std::nullopt);
    send(QStringLiteral("switchTab(") + jsString(tab) + QLatin1Char(')'));
  }
}

void WebBridge::switchTab(const QString& tab) {
  if (!hasLoadedPage()) {
    pendingTab_ = tab;
    return;
  }
  run(QStringLiteral("switchTab(") + jsString(tab) + QStringLiteral(");"), QStringLiteral("switchTab"));
}

void WebBridge::setTheme(const QString& mode) {
  pendingTheme_ = mode;
  if (!hasLoadedPage()) return;
  pendingTheme_.reset();
  run(QStringLiteral("setThemeMode(") + jsString(mode) + QStringLiteral(");"), QStringLiteral("setTheme"));
}

void WebBridge::setDuplicatePhotographyMode(bool on) {
  pendingDuplicatePhotographyMode_ = on;
  if (!hasLoadedPage()) return;
  pendingDuplicatePhotographyMode_.reset();
  send(QStringLiteral("setDuplicatePhotographyMode(") + boolText(on) + QLatin1Char(')'));
}

void WebBridge::search(const QString& query) {
  const QString trimmed = query.trimmed();
  if (trimmed.isEmpty()) {
    clearSearch();
    return;
  }
  run(QStringLiteral("(() => {\n  const input = document.getElementById('global-search-input');\n  if (input) input.value = ") +
          jsString(trimmed) + QStringLiteral(";\n  performGlobalSearch();\n})();"),
      QStringLiteral("search"));
}

void WebBridge::clearSearch() { run(QStringLiteral("clearGlobalSearch()"), QStringLiteral("clearSearch")); }

void WebBridge::setGalleryFilterMode(const QString& mode) {
  run(QStringLiteral("setGalleryFilterMode(") + jsString(mode) + QStringLiteral(");"),
      QStringLiteral("setGalleryFilterMode"));
}

void WebBridge::toggleBatchSelection() {
  run(QStringLiteral("toggleBatchSelectionMode();"), QStringLiteral("toggleBatchSelection"));
}

void WebBridge::selectSource(const QString& source) {
  run(QStringLiteral("resetSearchStateSilently();\ncurrentCategoryFilter = 'ALL';\nsetSourceFilter(") +
          jsString(source) + QStringLiteral(");"),
      QStringLiteral("selectSource"));
}

void WebBridge::selectCategory(const QString& category) {
  run(QStringLiteral("resetSearchStateSilently();\ncurrentSourceFilter = 'ALL';\nsetCategoryFilter(") +
          jsString(category) + QStringLiteral(");"),
      QStringLiteral("selectCategory"));
}

void WebBridge::startScan(const QString& mode) {
  run(QStringLiteral("startScanJob(") + jsString(mode) + QStringLiteral(", '');"), QStringLiteral("startScan"));
}

void WebBridge::startCustomScan(const QString& folderPath) {
  run(QStringLiteral("startScanJob('custom', ") + jsString(folderPath) + QStringLiteral(");"),
      QStringLiteral("startCustomScan"));
}

void WebBridge::refreshGallery() { run(QStringLiteral("loadGallery(true);"), QStringLiteral("refreshGallery")); }

void WebBridge::injectShellCSS() {
  run(QStringLiteral("(() => {\n"
                     "  var style = document.getElementById('native-shell-style');\n"
                     "  if (!style) {\n"
                     "    style = document.createElement('style');\n"
                     "    style.id = 'native-shell-style';\n"
                     "    document.head.appendChild(style);\n"
                     "  }\n"
                     "  style.textContent = ") +
          jsString(shellCSS()) +
          QStringLiteral(";\n"
                         "  window.dispatchEvent(new Event('resize'));\n"
                         "})();"),
      QStringLiteral("injectShellCSS"));
}

QString WebBridge::shellCSS() {
  return QStringLiteral(
      "aside { display: none !important; }\n"
      "header.app-toolbar { display: none !important; }\n"
      "#fda-warning-banner { display: none !important; }\n"
      ".gallery-filter-top { display: none !important; }\n"
      ".ambient-canvas { display: none !important; }\n"
      "#batch-action-bar { left: 22px !important; right: 22px !important; bottom: 20px !important; }\n"
      ".app-main { padding: 22px 26px 34px !important; height: 100vh !important; }\n"
      "#view-duplicates, #view-bursts { max-width: 1120px !important; margin: 0 auto !important; }\n"
      "html, body { background: var(--bg-canvas) !important; }\n"
      "main { background: transparent !important; }\n"
      ".liquid-glass {\n"
      "  border-radius: 16px !important;\n"
      "  backdrop-filter: blur(28px) saturate(180%) !important;\n"
      "  -webkit-backdrop-filter: blur(28px) saturate(180%) !important;\n"
      "  box-shadow: var(--liquid-specular), var(--liquid-shadow) !important;\n"
      "}\n"
      ".dup-folder-compare.liquid-glass { border-radius: 20px !important; }\n"
      ".dup-compare-primary, .dup-clean-all, .liquid-btn-primary {\n"
      "  border-radius: 999px !important;\n"
      "}\n"
      "::-webkit-scrollbar { width: 10px; }");
}

QString WebBridge::jsString(const QString& value) {
  if (!isValidUnicode(value)) return QStringLiteral("\"\"");
  QString out;
  out.reserve(value.size() + 2);
  out += QLatin1Char('"');
  for (const QChar c : value) {
    switch (c.unicode()) {
      case '"': out += QStringLiteral("\\\""); break;
      case '\\': out += QStringLiteral("\\\\"); break;
      case '/': out += QStringLiteral("\\/"); break;
      case '\n': out += QStringLiteral("\\n"); break;
      case '\r': out += QStringLiteral("\\r"); break;
      case '\t': out += QStringLiteral("\\t"); break;
      case '\b': out += QStringLiteral("\\b"); break;
      case '\f': out += QStringLiteral("\\f"); break;
      default:
        if (c.unicode() < 0x20) {
          out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
          out += c;
        }
    }
  }
  out += QLatin1Char('"');
  return out;
}

void WebBridge::run(const QString& script, const QString& name) {
  if (!page_) return;
  QPointer<WebBridge> self(this);
  page_->evaluateScript(script, [self, name](std::optional<QString> error) {
    if (!error || !self) return;
    // Recorded on the main thread, and only while the bridge lives.
    QMetaObject::invokeMethod(
        self.data(),
        [self, name, text = *error] {
          if (self) self->setLastError(name + QStringLiteral(": ") + text);
        },
        Qt::QueuedConnection);
  });
}

void WebBridge::send(const QString& script) {
  if (page_) page_->evaluateScript(script, {});
}

void WebBridge::setLoaded(bool loaded) {
  if (loaded == loaded_) return;
  loaded_ = loaded;
  emit loadedChanged();
}

void WebBridge::setLastError(std::optional<QString> error) {
  if (error == lastError_) return;
  lastError_ = std::move(error);
  emit lastErrorChanged();
}
