#include "AnnotationLayer.h"

#include "mapcanvas/AnnotationClustering.h"
#include "mapcanvas/MapView.h"
#include "mapcanvas/MapViewDelegate.h"
#include "mapcanvas/MarkerAnnotationView.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace mapcanvas {

namespace {
constexpr double kViewMargin = 96;  // views are made this far outside the visible area
constexpr size_t kReuseQueueLimit = 64;
}  // namespace

AnnotationLayer::AnnotationLayer(MapView& map) : map_(map) {}

AnnotationLayer::~AnnotationLayer() {
  for (auto& [annotation, view] : views_) view->map_ = nullptr;
}

void AnnotationLayer::reclusterIfZoomMoved() {
  if (std::floor(map_.zoomLevel() * 2) / 2 != clusteredZoom_) recluster();
}

void AnnotationLayer::restyleAll() {
  for (auto& [annotation, view] : views_) view->setNeedsDisplay();
}

void AnnotationLayer::draw(QPainter& painter, qreal devicePixelRatio) {
  const QRectF bounds(map_.rect());
  for (AnnotationView* view : viewsInDrawingOrder()) {
    const QRectF frame = view->frameAt(anchorOf(*view->annotation()));
    if (frame.intersects(bounds)) painter.drawPixmap(frame.topLeft(), view->pixmap(devicePixelRatio));
  }
}

void AnnotationLayer::add(const std::vector<AnnotationPtr>& annotations) {
  bool added = false;
  for (const AnnotationPtr& a : annotations) {
    if (!a || !annotationSet_.insert(a.get()).second) continue;
    annotations_.push_back(a);
    const Annotation* raw = a.get();
    QObject::connect(raw, &Annotation::coordinateChanged, &map_, [this, raw] { onMoved(raw); });
    QObject::connect(raw, &Annotation::clusteringIdentifierChanged, &map_, [this] { scheduleClustering(); });
    added = true;
  }
  if (added) scheduleClustering();
}

void AnnotationLayer::remove(const std::vector<AnnotationPtr>& annotations) {
  std::unordered_set<const Annotation*> gone;
  for (const AnnotationPtr& a : annotations) {
    if (a && annotationSet_.erase(a.get())) gone.insert(a.get());
  }
  if (gone.empty()) return;
  for (const Annotation* a : gone) QObject::disconnect(a, nullptr, &map_, nullptr);
  if (selected_ && gone.contains(selected_.get())) deselect(selected_.get(), false);
  std::erase_if(annotations_, [&](const AnnotationPtr& a) { return gone.contains(a.get()); });
  std::erase_if(displayed_, [&](const AnnotationPtr& a) { return gone.contains(a.get()); });
  for (const Annotation* a : gone) {
    displayedSet_.erase(a);
    recycle(a);
  }
  scheduleClustering();
  map_.update();
}

AnnotationView* AnnotationLayer::viewFor(const Annotation* annotation) const {
  auto it = views_.find(annotation);
  return it == views_.end() ? nullptr : it->second.get();
}

std::unique_ptr<AnnotationView> AnnotationLayer::dequeue(const QString& reuseIdentifier) {
  auto it = reuseQueue_.find(reuseIdentifier);
  if (it == reuseQueue_.end() || it->second.empty()) return nullptr;
  std::unique_ptr<AnnotationView> view = std::move(it->second.back());
  it->second.pop_back();
  return view;
}

void AnnotationLayer::select(const AnnotationPtr& annotation, bool animated) {
  if (!annotation || annotation == selected_) return;
  if (!annotationSet_.contains(annotation.get()) && !displayedSet_.contains(annotation.get())) return;
  if (selected_) deselect(selected_.get(), animated);
  selected_ = annotation;
  AnnotationView* view = displayedSet_.contains(annotation.get()) ? ensureView(annotation) : nullptr;
  map_.update();
  if (!view) return;
  view->setSelected(true, animated);
  map_.log(QStringLiteral("didSelect"));
  if (MapViewDelegate* d = map_.delegate()) d->didSelect(map_, *view);
}

void AnnotationLayer::deselect(const Annotation* annotation, bool animated) {
  if (!annotation || selected_.get() != annotation) return;
  const AnnotationPtr old = std::move(selected_);
  selected_.reset();
  map_.update();
  AnnotationView* view = viewFor(annotation);
  if (!view) return;
  view->setSelected(false, animated);
  map_.log(QStringLiteral("didDeselect"));
  if (MapViewDelegate* d = map_.delegate()) d->didDeselect(map_, *view);
}

void AnnotationLayer::setClusterRadius(double pixels) {
  clusterRadius_ = std::max(pixels, 1.0);
  scheduleClustering();
}

void AnnotationLayer::onMoved(const Annotation* annotation) {
  if (!annotation->clusteringIdentifier().isEmpty()) scheduleClustering();
  syncViews(pressed_);
  map_.update();
}

void AnnotationLayer::scheduleClustering() {
  if (clusteringScheduled_) return;
  clusteringScheduled_ = true;
  QTimer::singleShot(0, &map_, [this] {
    if (clusteringScheduled_) recluster();
  });
}

void AnnotationLayer::recluster() {
  clusteringScheduled_ = false;
  clusteredZoom_ = std::floor(map_.zoomLevel() * 2) / 2;
  QHash<QString, int> groups;
  std::vector<AnnotationClustering::Item> items;
  items.reserve(annotations_.size());
  for (const AnnotationPtr& a : annotations_) {
    const QString id = a->clusteringIdentifier();
    int group = -1;
    if (!id.isEmpty()) group = groups.value(id, -1) >= 0 ? groups.value(id) : int(groups.size());
    if (group >= 0) groups.insert(id, group);
    items.push_back({mapPointFor(a->coordinate()), group});
  }
  const auto grouped = AnnotationClustering::cluster(items, clusteredZoom_, clusterRadius_);
  // A group with the members of a standing cluster keeps it, and with it its view.
  std::unordered_map<const Annotation*, std::vector<std::shared_ptr<ClusterAnnotation>>> standing;
  for (const auto& c : clusters_) standing[c->memberAnnotations().front().get()].push_back(c);
  std::vector<AnnotationPtr> displayed;
  std::vector<std::shared_ptr<ClusterAnnotation>> clusters;
  displayed.reserve(grouped.size());
  for (size_t g = 0; g < grouped.size(); ++g) {
    const std::span<const int> group = grouped[g];
    if (group.size() == 1) {
      displayed.push_back(annotations_[size_t(group.front())]);
      continue;
    }
    std::vector<AnnotationPtr> members;
    members.reserve(group.size());
    for (int i : group) members.push_back(annotations_[size_t(i)]);
    std::shared_ptr<ClusterAnnotation> cluster;
    if (auto it = standing.find(members.front().get()); it != standing.end()) {
      for (const auto& c : it->second) {
        if (c->memberAnnotations() == members) cluster = c;
      }
    }
    if (!cluster && map_.delegate()) cluster = map_.delegate()->clusterFor(map_, members);
    if (!cluster) cluster = std::make_shared<ClusterAnnotation>(members);
    clusters.push_back(cluster);
    displayed.push_back(cluster);
  }
  displayed_ = std::move(displayed);
  clusters_ = std::move(clusters);
  displayedSet_.clear();
  for (const AnnotationPtr& a : displayed_) displayedSet_.insert(a.get());
  if (selected_ && !displayedSet_.contains(selected_.get())) deselect(selected_.get(), false);
  syncViews(pressed_);
  map_.update();
}

QPointF AnnotationLayer::anchorOf(const Annotation& annotation) const { return map_.pointFor(annotation.coordinate()); }

void AnnotationLayer::syncViews(const Annotation* pressed) {
  pressed_ = pressed;
  const int width = map_.width(), height = map_.height();
  if (width <= 0 || height <= 0) return;
  const QRectF area = QRectF(map_.rect()).adjusted(-kViewMargin, -kViewMargin, kViewMargin, kViewMargin);
  const QRectF keep = QRectF(map_.rect()).adjusted(-width, -height, width, height);
  std::vector<const Annotation*> drop;
  for (const auto& [annotation, view] : views_) {
    const bool kept = displayedSet_.contains(annotation) &&
                      (annotation == selected_.get() || annotation == pressed || keep.contains(anchorOf(*annotation)));
    if (!kept) drop.push_back(annotation);
  }
  for (const Annotation* a : drop) recycle(a);
  std::vector<AnnotationPtr> wanted;
  for (const AnnotationPtr& a : displayed_) {
    if (!views_.contains(a.get()) && area.contains(anchorOf(*a))) wanted.push_back(a);
  }
  for (const AnnotationPtr& a : wanted) ensureView(a);
}

AnnotationView* AnnotationLayer::ensureView(const AnnotationPtr& annotation) {
  if (AnnotationView* existing = viewFor(annotation.get())) return existing;
  std::unique_ptr<AnnotationView> view;
  if (MapViewDelegate* d = map_.delegate()) view = d->viewFor(map_, annotation);
  if (!view) {
    const bool cluster = dynamic_cast<ClusterAnnotation*>(annotation.get()) != nullptr;
    view = dequeue(cluster ? MarkerAnnotationView::kClusterReuseIdentifier : MarkerAnnotationView::kReuseIdentifier);
    if (auto* marker = dynamic_cast<MarkerAnnotationView*>(view.get())) {
      marker->setAnnotation(annotation);
      marker->configure();
    } else {
      view = std::make_unique<MarkerAnnotationView>(annotation);
    }
  }
  if (view->annotation() != annotation) view->setAnnotation(annotation);
  view->map_ = &map_;
  if (annotation == selected_) view->setSelected(true, false);
  AnnotationView* raw = view.get();
  views_[annotation.get()] = std::move(view);
  map_.update();
  return raw;
}

void AnnotationLayer::recycle(const Annotation* annotation) {
  auto it = views_.find(annotation);
  if (it == views_.end()) return;
  std::unique_ptr<AnnotationView> view = std::move(it->second);
  views_.erase(it);
  view->prepareForReuse();
  view->annotation_.reset();
  view->map_ = nullptr;
  auto& queue = reuseQueue_[view->reuseIdentifier()];
  if (queue.size() < kReuseQueueLimit) queue.push_back(std::move(view));
}

std::vector<AnnotationView*> AnnotationLayer::viewsInDrawingOrder() const {
  struct Entry {
    AnnotationView* view;
    double y;
  };
  std::vector<Entry> entries;
  entries.reserve(views_.size());
  for (const auto& [annotation, view] : views_) {
    if (view->isHidden() || !displayedSet_.contains(annotation)) continue;
    entries.push_back({view.get(), anchorOf(*annotation).y()});
  }
  auto raised = [](const AnnotationView* v) { return v->isSelected() || v->dragState() != DragState::None; };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (raised(a.view) != raised(b.view)) return !raised(a.view);
    if (a.view->zPriority() != b.view->zPriority()) return a.view->zPriority() < b.view->zPriority();
    if (a.view->displayPriority() != b.view->displayPriority()) return a.view->displayPriority() < b.view->displayPriority();
    return a.y < b.y;
  });
  std::vector<AnnotationView*> out;
  out.reserve(entries.size());
  for (const Entry& e : entries) out.push_back(e.view);
  return out;
}

AnnotationView* AnnotationLayer::viewAt(QPointF position) const {
  const auto ordered = viewsInDrawingOrder();
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
    AnnotationView* view = *it;
    if (!view->isEnabled()) continue;
    const QRectF frame = view->frameAt(anchorOf(*view->annotation()));
    if (frame.contains(position) && view->hitTest(position - frame.topLeft())) return view;
  }
  return nullptr;
}

}  // namespace mapcanvas
