/*
 * Lets the user choose what is scanned, start the scan and search the library. The chosen scope
 * lives in Settings: menu entries and the folder panel write it there, and the change signal makes
 * refreshScope() rebuild the labels and the menu. Scans go to the engine and searches to the
 * store, and both are held back until the engine is ready. The search field and the store's query
 * are linked both ways, so an emptied field ends the search and an emptied query clears the field.
 */
#include "NativeGalleryScanBar.h"

#include "GallerySymbolView.h"
#include "GalleryWidgetStyle.h"
#include "NativeGalleryStore.h"

#include "core/NativeEngine.h"
#include "core/NativeFileWatcher.h"
#include "core/Settings.h"
#include "design/DSInk.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSElidedLabel.h"
#include "design/DSFocusRing.h"
#include "design/DSHoverBreath.h"
#include "design/DSPillButton.h"
#include "design/DSSurface.h"
#include "design/NativeOpenPanelHelper.h"
#include "design/SymbolRegistry.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QFileDialog>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {
using GalleryWidgetStyle::rgba;

// The capsule behind the search field.
class SearchCapsule : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The line edit is drawn without a frame, so the fill, the outline and the focus ring of the
  // field all come from here.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 0.75 pen width is taken off each side, so the outline falls wholly inside the
    // widget and isn't cut at its edges.
    const QRectF r = QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375);
    p.setBrush(DS::Color::controlFill.current());
    p.setPen(QPen(DS::Color::hairline.current(), 0.75));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The search field inside has the keyboard.
    if (isAncestorOf(QApplication::focusWidget())) DSFocusRing::paint(p, rect(), height() / 2.0);
  }
};

// The scope menu's button: an accent dot, the short label (cut in the middle where the bar
// leaves too little room) and the chevrons, on an interactive glass capsule that breathes
// under the pointer.
class ScopeMenuButton : public QToolButton {
 public:
  // Sizing and painting share these measures. Together they make up 2 × 11 + 5.5 + 2 × 6 + 9 =
  // 48.5 px around the label, so a new element has to be added to chrome() as well as to
  // paintEvent().
  static constexpr qreal kPadding = 11;
  static constexpr qreal kDot = 5.5;
  static constexpr qreal kSpacing = 6;
  static constexpr qreal kChevron = 9;

  explicit ScopeMenuButton(QWidget* parent = nullptr) : QToolButton(parent), breath_(new DSHoverBreath(this, 1.02)) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(28);
    setFont(DS::Font::system(11.5, QFont::Medium));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  // A label 60 px wide gives 108.5, rounded up to 109 so that the text isn't cut for want of a
  // fraction.
  QSize sizeHint() const override {
    return {int(std::ceil(chrome() + QFontMetricsF(font()).horizontalAdvance(text()))), 28};
  }
  // The button may shrink until about one letter on each side of the ellipsis is left. A label
  // shorter than that asks only for its own width.
  QSize minimumSizeHint() const override {
    const qreal least = QFontMetricsF(font()).horizontalAdvance(QStringLiteral("W…W"));
    return {int(std::ceil(chrome() + std::min(least, QFontMetricsF(font()).horizontalAdvance(text())))), 28};
  }

 protected:
  // Replaces the tool button's own drawing completely, so the style adds neither a frame nor a
  // menu arrow.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // Set before anything is drawn, so that the capsule, dot, text and chevrons all grow together
    // under the pointer.
    p.setTransform(breath_->transform(box));
    const DSSurface capsule = DSSurface::glassCapsule(std::nullopt, true);
    capsule.paintBackground(p, box);
    qreal x = kPadding;
    const qreal mid = box.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::accent.current());
    p.drawEllipse(QRectF(x, mid - kDot / 2, kDot, kDot));
    x += kDot + kSpacing;
    // At the size hint this is at least the label's full width and nothing is cut; a narrower
    // button elides the middle.
    const qreal textWidth = box.width() - chrome();
    p.setFont(font());
    p.setPen(DS::System::label.current());
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideMiddle, textWidth);
    p.drawText(QPointF(x, DS::Font::baselineCentredOn(font(), mid)), shown);
    SymbolRegistry::paint(p, QRectF(box.width() - kPadding - kChevron, mid - kChevron / 2, kChevron, kChevron),
                          QStringLiteral("chevron.up.chevron.down"), DS::System::secondaryLabel.current());
    // The overlay comes last because it belongs on top of the label and symbols, while the
    // background had to go beneath them.
    capsule.paintOverlay(p, box);
  }

 private:
  // Everything but the label: paddings, dot, chevrons and the spaces between them.
  static qreal chrome() { return 2 * kPadding + kDot + 2 * kSpacing + kChevron; }

  DSHoverBreath* breath_;
};
}  // namespace

// The connections are made before the field gets its text, and the refresh calls at the end bring
// every label and state up to date without waiting for a signal.
NativeGalleryScanBar::NativeGalleryScanBar(NativeEngine& engine, NativeGalleryStore& store, QWidget* parent)
    : QWidget(parent), engine_(engine), store_(store) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(int(DS::Layout::headerH), 9, int(DS::Layout::headerH), 9);
  row->setSpacing(12);

  auto* badge = new GallerySymbolView(QStringLiteral("photo.stack"), 14, DS::Color::accent, QSize(28, 28));
  badge->setBadge(GallerySymbolView::Badge::RoundedRect, DS::Color::accentSoft, 8, DS::Color::accentBorder);
  row->addWidget(badge);

  auto* scope = new QHBoxLayout;
  scope->setSpacing(8);
  auto* title = new QLabel(QStringLiteral("图库范围"));
  title->setFont(DS::Font::system(12.5, QFont::DemiBold));
  scope->addWidget(title);
  scopeButton_ = new ScopeMenuButton;
  scopeButton_->setMenu(new QMenu(scopeButton_));
  scope->addWidget(scopeButton_);
  // The description takes what the row leaves and is cut in the middle to it.
  description_ = new DSElidedLabel(Qt::ElideMiddle);
  description_->setFont(DS::Font::system(11));
  // It gives way first: the menu keeps its whole label while the description can shrink.
  description_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  scope->addWidget(description_, 1);
  row->addLayout(scope, 1);
  row->addSpacing(8);

  auto* capsule = new SearchCapsule;
  capsule->setFixedSize(210, 28);
  // The focus moves to the line edit and not to the capsule, so the capsule has to be told to
  // repaint its ring. Naming it as the context ends the connection when it is destroyed.
  connect(qApp, &QApplication::focusChanged, capsule, [capsule] { capsule->update(); });
  auto* field = new QHBoxLayout(capsule);
  field->setContentsMargins(10, 0, 10, 0);
  field->setSpacing(6);
  field->addWidget(new GallerySymbolView(QStringLiteral("magnifyingglass"), 11, DS::System::secondaryLabel, QSize(12, 12)));
  search_ = new QLineEdit;
  search_->setFrame(false);
  DSFocusRing::drawnBy(search_);  // the capsule around it takes the ring
  search_->setFont(DS::Font::system(11.5));
  field->addWidget(search_, 1);
  auto* clear = new QToolButton;
  clear->setAutoRaise(true);
  clear->setFocusPolicy(Qt::NoFocus);
  clear->setFixedSize(14, 14);
  clear->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("xmark.circle.fill"), 11,
                                              DS::System::tertiaryLabel.current(), devicePixelRatioF())));
  clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  clearButton_ = clear;
  field->addWidget(clear);
  row->addWidget(capsule);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  folderButton_ = DSPillButton::secondary(QString(), nullptr, 29);
  folderButton_->setSymbol(QStringLiteral("folder"));
  folderButton_->setToolTip(QStringLiteral("只扫描指定文件夹，不读取 App 缓存"));
  startButton_ = DSPillButton::primary(QStringLiteral("开始扫描"), nullptr, 29);
  startButton_->setSymbol(QStringLiteral("sparkles"));
  startButton_->setToolTip(QStringLiteral("开始扫描当前范围"));
  startButton_->setObjectName(QStringLiteral("gallery.scan"));
  buttons->addWidget(folderButton_);
  buttons->addWidget(startButton_);
  row->addLayout(buttons);

  connect(folderButton_, &QPushButton::clicked, this, &NativeGalleryScanBar::chooseFolder);
  connect(startButton_, &QPushButton::clicked, this, &NativeGalleryScanBar::startScanNow);
  connect(search_, &QLineEdit::returnPressed, this, &NativeGalleryScanBar::submitSearch);
  connect(search_, &QLineEdit::textChanged, this, &NativeGalleryScanBar::searchTextEdited);
  connect(clear, &QToolButton::clicked, this, &NativeGalleryScanBar::clearSearchField);
  // Whoever changes the scope, the bar follows through this one path. A folder choice writes both
  // keys and so can refresh twice.
  connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
    if (key == GalleryScanScope::kModeKey || key == GalleryScanScope::kFolderKey) refreshScope();
  });
  connect(&engine_, &NativeEngine::phaseChanged, this, &NativeGalleryScanBar::refreshReadiness);
  connect(&store_, &NativeGalleryStore::photographyOnlyChanged, this, &NativeGalleryScanBar::refreshPlaceholder);
  // Whatever emptied the library's search also empties the field.
  connect(&store_, &NativeGalleryStore::queryChanged, this, [this] {
    // Clearing the field runs searchTextEdited(), which finds the store's query already empty and
    // doesn't clear the search again, so the two handlers can't chase each other.
    if (store_.query().isEmpty() && !search_->text().isEmpty()) search_->clear();
  });
  connect(&Appearance::shared(), &Appearance::changed, this, &NativeGalleryScanBar::refreshScope);
  connect(&Appearance::shared(), &Appearance::changed, this, &NativeGalleryScanBar::refreshSearchColors);
  refreshSearchColors();

  // Has to come before the field is filled: a kept search makes searchTextEdited() show the button
  // again, and hiding it afterwards would leave the text without its cross.
  clearButton_->setVisible(false);
  // A search the library keeps (the saved snapshot's) shows in the field.
  search_->setText(store_.query());
  refreshScope();
  refreshReadiness();
  refreshPlaceholder();
}

QString NativeGalleryScanBar::searchText() const { return search_->text(); }
// Fills the field as typing would, without starting a search; that takes submitSearch(). Setting
// an empty text can end a running one, though.
void NativeGalleryScanBar::setSearchText(const QString& text) { search_->setText(text); }
QString NativeGalleryScanBar::descriptionText() const { return description_->fullText(); }

void NativeGalleryScanBar::refreshScope() {
  const GalleryScanScope scope = GalleryScanScope::current();
  scopeButton_->setText(scope.label());
  scopeButton_->setToolTip(scope.menuTooltip());
  // The size hint depends on the label, so the layout must be told to measure the button again.
  scopeButton_->updateGeometry();
  scopeButton_->update();
  description_->setFullText(scope.description());
  GalleryWidgetStyle::setTextColor(description_, DS::System::secondaryLabel);
  folderButton_->setText(scope.folderButtonTitle());

  QMenu* menu = scopeButton_->menu();
  menu->clear();
  const QStringList entries = scope.menuEntries();
  // The index counts separators too: an empty entry is skipped but still uses up its number. The
  // cases below depend on the order of menuEntries(), with the personal scope at 0, the full disk
  // at 1 and the folder chooser at 3; any other entry selects the custom scope.
  for (int i = 0; i < entries.size(); ++i) {
    if (entries[i].isEmpty()) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(entries[i]);
    switch (i) {
      case 0: connect(action, &QAction::triggered, this, [this] { storeScope(GalleryScanScope::kPersonal); }); break;
      case 1: connect(action, &QAction::triggered, this, [this] { storeScope(GalleryScanScope::kFullDisk); }); break;
      case 3: connect(action, &QAction::triggered, this, &NativeGalleryScanBar::chooseFolder); break;
      default: connect(action, &QAction::triggered, this, [this] { storeScope(GalleryScanScope::kCustom); }); break;
    }
  }
  updateGeometry();
}

// Only the start button shows the engine's state. The folder button and the search stay usable,
// and their handlers check for readiness themselves.
void NativeGalleryScanBar::refreshReadiness() {
  const bool ready = engine_.phase().isReady();
  startButton_->setEnabled(ready);
  GalleryWidgetStyle::setOpacity(startButton_, ready ? 1 : 0.52);
}

// A style sheet fixes the field's palette when it is applied: the text colours are set from the
// tokens again whenever the appearance changes.
void NativeGalleryScanBar::refreshSearchColors() {
  search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                             .arg(rgba(DS::System::label.current())));
  DSInk::set(search_, DS::System::secondaryLabel, QPalette::PlaceholderText);
}

void NativeGalleryScanBar::refreshPlaceholder() {
  search_->setPlaceholderText(store_.photographyOnly() ? QStringLiteral("搜摄影作品、时间或设备")
                                                       : QStringLiteral("搜照片、时间或设备"));
}

// Stores the choice and starts no scan. The labels change when Settings reports the new value.
void NativeGalleryScanBar::storeScope(const QString& mode) { Settings::shared().setValue(GalleryScanScope::kModeKey, mode); }

// Reads the scope from Settings at the moment of the click. A custom scope without a folder can't
// be scanned, so it opens the folder panel instead, and the scan follows from folderChosen().
void NativeGalleryScanBar::startScanNow() {
  if (!engine_.phase().isReady()) return;
  const GalleryScanScope scope = GalleryScanScope::current();
  if (!scope.isCustom()) {
    engine_.startScan(scope.mode, QString());
  } else if (!scope.folderPath.isEmpty()) {
    engine_.startScan(GalleryScanScope::kCustom, scope.folderPath);
  } else {
    chooseFolder();
  }
}

void NativeGalleryScanBar::chooseFolder() {
  const QString preferred = GalleryScanScope::current().folderPath;
  // The answer arrives in a callback, by which time the bar may be gone. The guarded pointer is
  // then null and the choice is dropped.
  QPointer<NativeGalleryScanBar> self(this);
  NativeOpenPanelHelper::present(
      [](QFileDialog& panel) {
        panel.setWindowTitle(QStringLiteral("选择要扫描的文件夹"));
        panel.setLabelText(QFileDialog::Accept, QStringLiteral("选择并扫描"));
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly, true);
        panel.setOption(QFileDialog::ReadOnly, true);
        NativeOpenPanelHelper::setMessage(panel, QStringLiteral("仅扫描并建立索引，不改动原文件。"));
      },
      preferred.isEmpty() ? std::nullopt : std::optional<QString>(preferred),
      [self](std::optional<QString> chosen) {
        // No value means that no folder was picked, and then neither the settings nor the engine
        // are touched.
        if (self && chosen) self->folderChosen(*chosen);
      });
}

void NativeGalleryScanBar::folderChosen(const QString& path) {
  // Checked again because the engine's phase can change while the panel is open. If it isn't ready
  // now, the folder isn't stored either.
  if (!engine_.phase().isReady()) return;
  // The folder is stored before the mode, so whoever reacts to the switch to the custom scope
  // already finds the new path. The scan comes last, once the settings are written and the folder
  // is registered with the watcher.
  Settings::shared().setValue(GalleryScanScope::kFolderKey, path);
  Settings::shared().setValue(GalleryScanScope::kModeKey, GalleryScanScope::kCustom);
  NativeFileWatcher::shared().registerRoot(path, GalleryScanScope::kCustom, GalleryScanScope::lastPathComponent(path));
  engine_.startScan(GalleryScanScope::kCustom, path);
}

void NativeGalleryScanBar::submitSearch() {
  if (!engine_.phase().isReady()) return;
  // Spaces alone count as an empty search and end the current one instead of looking for blanks.
  const QString text = search_->text().trimmed();
  if (text.isEmpty()) {
    store_.clearSearch();
  } else {
    store_.search(text);
  }
}

void NativeGalleryScanBar::clearSearchField() {
  search_->clear();
  // Called whatever the field held. Emptying the field reaches the store only when it has a query,
  // through searchTextEdited().
  store_.clearSearch();
}

void NativeGalleryScanBar::searchTextEdited(const QString& text) {
  clearButton_->setVisible(!text.isEmpty());
  // Deleting the whole text ends the library's search at once, without Return.
  if (text.isEmpty() && !lastSearchText_.isEmpty() && !store_.query().isEmpty()) store_.clearSearch();
  // Updated last, because the test above needs the previous text: going from "sea" to an empty
  // field ends the search, while an empty text after an empty one does nothing.
  lastSearchText_ = text;
}

void NativeGalleryScanBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::canvas.current());
  // The half-pixel line lies on the bottom edge, inside the widget, and parts the bar from what
  // stands below it.
  p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), DS::Color::hairline.current());
}
