/*
 * Pins the scripts WebBridge sends to its page, and what it holds back. Each operation becomes a
 * string handed to a WebPageHost; FakePage records it and answers the completion, so the exact
 * text can be compared without a browser. Tab, theme and duplicates mode wait until the page has
 * loaded, while other operations go to whatever page is attached or are dropped. Script errors
 * travel back through the completion into lastError().
 */
#include "shell/WebBridge.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A page that records every script, whether it asked how it went, and fails those
// containing `failOn` with `failure`.
class FakePage : public WebPageHost {
 public:
  struct Call {
    QString script;
    // Whether the bridge passed a callback, and so whether it can learn of a script error.
    bool withCompletion;
  };
  // Answers before it returns: nullopt for success, otherwise the error text.
  void evaluateScript(const QString& script, std::function<void(std::optional<QString>)> done) override {
    calls.push_back({script, static_cast<bool>(done)});
    if (!done) return;
    // The empty check is needed because every string contains the empty string, so without it
    // every script would fail.
    if (!failOn.isEmpty() && script.contains(failOn)) {
      done(failure);
    } else {
      done(std::nullopt);
    }
  }
  QStringList scripts() const {
    QStringList list;
    for (const Call& c : calls) list << c.script;
    return list;
  }
  std::vector<Call> calls;
  QString failOn;
  QString failure = QStringLiteral("ReferenceError: Can't find variable");
};

TEST(WebBridgeTest, WithoutAPageOnlyTheThreePendingValuesAreKept) {
  WebBridge bridge;
  bridge.switchTab("cull");
  bridge.setTheme("dark");
  bridge.setDuplicatePhotographyMode(true);
  // Without a page these three are dropped, neither kept nor recorded as errors; the page attached
  // below never receives them.
  bridge.search("河");
  bridge.startScan("full_disk");
  bridge.injectShellCSS();
  EXPECT_EQ(bridge.pendingTab(), "cull");
  EXPECT_EQ(bridge.pendingTheme(), "dark");
  EXPECT_EQ(bridge.pendingDuplicatePhotographyMode(), true);
  EXPECT_FALSE(bridge.loaded());
  EXPECT_FALSE(bridge.lastError());

  // A page attached but still loading: the three still wait, the rest go out at once.
  FakePage page;
  bridge.attach(&page);
  bridge.switchTab("map");  // replaces the older tab
  bridge.setTheme("light");
  bridge.refreshGallery();
  EXPECT_EQ(page.scripts(), QStringList{"loadGallery(true);"});

  // Loading finished: theme, duplicates mode and tab, once each, without completion.
  bridge.markLoaded();
  // The order on the page is the style, then theme, mode and tab, as calls 1 to 4 after the
  // refresh at 0. Sent from the pending values, the theme and tab scripts lack the closing
  // semicolon and the completion they have when sent directly.
  bridge.injectShellCSS();
  bridge.applyPendingTabIfNeeded();
  ASSERT_EQ(page.calls.size(), 5u);
  EXPECT_TRUE(page.calls[1].script.startsWith("(() => {\n  var style = document.getElementById('native-shell-style');"));
  EXPECT_EQ(page.calls[2].script, "setThemeMode(\"light\")");
  EXPECT_EQ(page.calls[3].script, "setDuplicatePhotographyMode(true)");
  EXPECT_EQ(page.calls[4].script, "switchTab(\"map\")");
  for (size_t i = 2; i < 5; ++i) EXPECT_FALSE(page.calls[i].withCompletion);
  EXPECT_FALSE(bridge.pendingTab() || bridge.pendingTheme() || bridge.pendingDuplicatePhotographyMode());
  // Sending cleared the pending values, so a second call adds nothing and the count stays at five.
  bridge.applyPendingTabIfNeeded();
  EXPECT_EQ(page.calls.size(), 5u);
}

TEST(WebBridgeTest, EveryOperationSendsItsScriptOnALoadedPage) {
  WebBridge bridge;
  FakePage page;
  bridge.attach(&page);
  bridge.markLoaded();
  struct Case {
    std::function<void()> call;
    QString script;
    bool withCompletion;
  };
  // Search text is trimmed, and blank text clears the search instead. Choosing a source sets the
  // category filter back to ALL, and choosing a category does the same to the source, so the two
  // do not combine. The duplicates mode is the one operation here sent without a completion.
  const std::vector<Case> cases{
      {[&] { bridge.switchTab("bursts"); }, "switchTab(\"bursts\");", true},
      {[&] { bridge.setTheme("system"); }, "setThemeMode(\"system\");", true},
      {[&] { bridge.setDuplicatePhotographyMode(false); }, "setDuplicatePhotographyMode(false)", false},
      {[&] { bridge.search("  sea \n"); },
       "(() => {\n  const input = document.getElementById('global-search-input');\n  if (input) input.value = "
       "\"sea\";\n  performGlobalSearch();\n})();",
       true},
      {[&] { bridge.search(" \n\t "); }, "clearGlobalSearch()", true},
      {[&] { bridge.clearSearch(); }, "clearGlobalSearch()", true},
      {[&] { bridge.setGalleryFilterMode("camera"); }, "setGalleryFilterMode(\"camera\");", true},
      {[&] { bridge.toggleBatchSelection(); }, "toggleBatchSelectionMode();", true},
      {[&] { bridge.selectSource("相机"); },
       "resetSearchStateSilently();\ncurrentCategoryFilter = 'ALL';\nsetSourceFilter(\"相机\");", true},
      {[&] { bridge.selectCategory("人像"); },
       "resetSearchStateSilently();\ncurrentSourceFilter = 'ALL';\nsetCategoryFilter(\"人像\");", true},
      {[&] { bridge.startScan("full_mac"); }, "startScanJob(\"full_mac\", '');", true},
      {[&] { bridge.startCustomScan("/media/card/DCIM"); }, "startScanJob('custom', \"\\/media\\/card\\/DCIM\");",
       true},
      {[&] { bridge.refreshGallery(); }, "loadGallery(true);", true},
  };
  for (const Case& c : cases) {
    page.calls.clear();
    c.call();
    ASSERT_EQ(page.calls.size(), 1u) << c.script.toStdString();
    EXPECT_EQ(page.calls[0].script, c.script);
    EXPECT_EQ(page.calls[0].withCompletion, c.withCompletion) << c.script.toStdString();
  }
  // On a loaded page the three values go straight out and must not stay pending as well, or they
  // would be sent a second time.
  EXPECT_FALSE(bridge.pendingTab() || bridge.pendingTheme() || bridge.pendingDuplicatePhotographyMode());
}

TEST(WebBridgeTest, StringsArriveAsJsonStringLiterals) {
  // The literal goes into script text as it is, so double quotes, backslashes and control
  // characters must be escaped for it to stay one string. Single quotes stay as they are, since
  // the literal is enclosed in double ones. Slashes are escaped too, which JSON permits and which
  // does not change the value.
  const std::vector<std::pair<QString, QString>> cases{
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\photos", "\"C:\\\\photos\""},
      {"a/b", "\"a\\/b\""},
      {"two\nlines\r\tend", "\"two\\nlines\\r\\tend\""},
      {QString(QChar(0x01)), "\"\\u0001\""},
      {"照片 ✓", "\"照片 ✓\""},
      {"'); alert(1); ('", "\"'); alert(1); ('\""},
      {QString(QChar(0xD800)), "\"\""},  // a lone surrogate cannot be encoded
  };
  for (const auto& [value, literal] : cases) EXPECT_EQ(WebBridge::jsString(value), literal) << value.toStdString();

  // The shell style: one element, text replaced each time, the page re-laid out.
  const QString css = WebBridge::shellCSS();
  EXPECT_TRUE(css.startsWith("aside { display: none !important; }\n"));
  EXPECT_TRUE(css.contains(".liquid-glass {\n  border-radius: 16px !important;\n"));
  EXPECT_TRUE(css.endsWith("::-webkit-scrollbar { width: 10px; }"));
  // The text ends without a newline, so 20 newlines make 21 lines.
  EXPECT_EQ(css.count('\n') + 1, 21);
}

TEST(WebBridgeTest, ScriptErrorsAreRecordedUnderTheOperationAndAttachKeepsTheSamePage) {
  // Held by pointer so that the last part can destroy the bridge while the page lives on.
  auto bridge = std::make_unique<WebBridge>();
  FakePage page;
  page.failOn = "switchTab";
  bridge->attach(&page);
  bridge->markLoaded();
  bridge->switchTab("review");
  // Polled although the page answers at once, as the bridge may record the error only on a later
  // turn of the event loop.
  ASSERT_TRUE(runUntil([&] { return bridge->lastError().has_value(); }));
  EXPECT_EQ(*bridge->lastError(), "switchTab: ReferenceError: Can't find variable");
  bridge->markFailed("offline");
  EXPECT_EQ(*bridge->lastError(), "offline");
  EXPECT_TRUE(bridge->loaded());  // a failure leaves the load state alone
  bridge->markLoaded();
  EXPECT_FALSE(bridge->lastError());

  // Attaching the same page again keeps it loaded, while another page starts as not loaded, so the
  // theme below waits instead of going to a page that is not ready.
  bridge->attach(&page);
  EXPECT_TRUE(bridge->loaded());
  FakePage other;
  bridge->attach(&other);
  EXPECT_FALSE(bridge->loaded());
  bridge->setTheme("dark");
  EXPECT_TRUE(other.calls.empty());
  EXPECT_EQ(bridge->pendingTheme(), "dark");

  // A page that goes away leaves the bridge without one.
  {
    FakePage shortLived;
    // The page leaves scope without being detached, and the bridge must notice that by itself.
    bridge->attach(&shortLived);
  }
  EXPECT_EQ(bridge->page(), nullptr);
  bridge->refreshGallery();  // nothing to run it on, and no crash

  // An error that arrives after the bridge is gone is dropped.
  bridge->attach(&page);
  bridge->markLoaded();
  // The page still fails switchTab, so this call produces an error. The bridge is destroyed before
  // the events run, and drainEvents() then gives a late delivery its chance to reach it.
  bridge->switchTab("map");
  bridge.reset();
  drainEvents();
}

}  // namespace
