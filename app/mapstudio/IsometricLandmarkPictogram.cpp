/*
 * Paints small hand-drawn landmark pictures as layered vector shapes, at a fixed size in painter
 * units around one base point on the ground. A draw call paints a shadow and a plinth, then picks
 * the routine for the kind, which builds paths through a shared helper and fills or strokes them
 * at once. Nothing is kept between calls, so order within a routine is depth: what comes later
 * covers what came before. Offsets grow downwards, so heights above the ground are negative. Solid
 * bodies are mostly a lighter left face and a darker right one meeting at a front edge.
 */
#include "IsometricLandmarkPictogram.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

// Channels and opacity are fractions from 0 to 1; leaving out the last argument gives an opaque
// colour.
QColor rgb(double r, double g, double b, double a = 1) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

// Drawing around a base point; every coordinate is an offset from it in points.
class Recipe {
 public:
  // Made afresh for one draw call, since it fixes the base point and accent for that picture.
  Recipe(QPainter& painter, QPointF base, QColor accent) : p_(painter), b_(base), accent_(std::move(accent)) {}

  QPointF at(double dx, double dy) const { return b_ + QPointF(dx, dy); }
  const QColor& accent() const { return accent_; }

  // Corners are joined in the order given and the last is closed back to the first, so list them
  // around the outline; a crossed order would give a bow-tie shape.
  QPainterPath poly(std::initializer_list<QPointF> offsets) const {
    std::vector<QPointF> points;
    for (const QPointF& o : offsets) points.push_back(b_ + o);
    return IsometricLandmarkPictogram::isoFace(points);
  }
  // The first pair is the top left corner and the height runs down, so a post standing on the base
  // line starts at minus its height: rect(-11, -30, 4.5, 30) ends at 0.
  QPainterPath rect(double x, double y, double w, double h) const {
    QPainterPath path;
    path.addRect(QRectF(at(x, y), QSizeF(w, h)));
    return path;
  }
  QPainterPath rounded(double x, double y, double w, double h, double r) const {
    QPainterPath path;
    path.addRoundedRect(QRectF(at(x, y), QSizeF(w, h)), r, r);
    return path;
  }
  QPainterPath ellipse(double x, double y, double w, double h) const {
    QPainterPath path;
    path.addEllipse(QRectF(at(x, y), QSizeF(w, h)));
    return path;
  }
  // Takes the top left corner and the diameter, unlike circle below, which takes centre and
  // radius: circle(9, -24, 9.5) spans -0.5 to 18.5 across and -33.5 to -14.5 down.
  QPainterPath circleBox(double x, double y, double d) const { return ellipse(x, y, d, d); }
  QPainterPath circle(double cx, double cy, double r) const { return ellipse(cx - r, cy - r, 2 * r, 2 * r); }
  // From the point left of the centre over the top to the point right of it, closed by the base.
  QPainterPath upperHalfDisc(double cx, double cy, double r) const {
    // The path must start where the arc starts, or arcTo would add a joining line. Qt counts
    // angles counter-clockwise from three o'clock, so 180 with a sweep of -180 runs from the left
    // over the top to the right.
    QPainterPath path(at(cx - r, cy));
    path.arcTo(QRectF(at(cx - r, cy - r), QSizeF(2 * r, 2 * r)), 180, -180);
    path.closeSubpath();
    return path;
  }
  QPainterPath line(double x1, double y1, double x2, double y2) const {
    QPainterPath path(at(x1, y1));
    path.lineTo(at(x2, y2));
    return path;
  }

  // Leaves no edge line, so a shape that needs one is stroked separately afterwards.
  void fill(const QPainterPath& path, const QBrush& brush) { p_.fillPath(path, brush); }
  // The standard outline: ink, 1.35, round caps and joins.
  void outline(const QPainterPath& path) {
    // The stroke is centred on the path, so about 0.7 lies outside the shape and the inner half
    // covers the fill; outlining before filling would lose that inner half.
    p_.strokePath(path, QPen(IsometricLandmarkPictogram::ink(), 1.35, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }
  // A thin line: butt caps, miter joins.
  void thin(const QPainterPath& path, const QColor& colour, double width) {
    p_.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  }
  // For lines whose caps matter: a round cap reaches half the width past the end, so a mast 2 wide
  // drawn up to -44 ends at -45.
  void stroke(const QPainterPath& path, const QColor& colour, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    p_.strokePath(path, QPen(colour, width, Qt::SolidLine, cap, join));
  }
  // The end points are offsets like all other coordinates and are moved to the base here, so the
  // shading travels with the picture. Beyond the two ends the end colours continue.
  QLinearGradient gradient(QPointF from, QPointF to, const QColor& a, const QColor& b) const {
    QLinearGradient g(at(from.x(), from.y()), at(to.x(), to.y()));
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
  }
  QColor inkAt(double opacity) const {
    QColor c = IsometricLandmarkPictogram::ink();
    c.setAlphaF(float(opacity));
    return c;
  }

 private:
  // Only a reference: the painter must outlive this object, and its state is saved and restored by
  // draw, not here.
  QPainter& p_;
  QPointF b_;
  QColor accent_;
};

// The sails overlap at their feet (-17 to -4, -9 to 5, 1 to 16), so painting them left to right
// puts each one in front of its left neighbour.
void operaSails(Recipe& r) {
  const QPainterPath podium = r.poly({{-21, 2}, {21, 2}, {18, -5}, {-18, -5}});
  r.fill(podium, rgb(0.78, 0.62, 0.54));
  r.thin(podium, r.inkAt(1), 1);
  const QPainterPath a = r.poly({{-17, -5}, {-4, -5}, {-13, -30}});
  r.fill(a, rgb(0.99, 0.98, 0.96));
  r.outline(a);
  const QPainterPath b = r.poly({{-9, -5}, {5, -5}, {-3, -38}});
  r.fill(b, Qt::white);
  r.outline(b);
  const QPainterPath c = r.poly({{1, -5}, {16, -5}, {9, -28}});
  r.fill(c, rgb(0.9, 0.93, 0.96));
  r.outline(c);
}

void coastalPool(Recipe& r) {
  const QPainterPath deck = r.poly({{-20, 2}, {18, 4}, {21, -9}, {-15, -12}});
  r.fill(deck, rgb(0.95, 0.92, 0.85));
  r.outline(deck);
  const QPainterPath water = r.poly({{-15, -1}, {13, 1}, {15, -7}, {-11, -9}});
  r.fill(water, rgb(0.22, 0.78, 0.76));
  r.thin(water, Qt::white, 1.2);
  // The bottom edge at -10 rests about on the back edge of the deck, which runs from -12 at the
  // left to -9 at the right.
  const QPainterPath kiosk = r.rect(5, -22, 11, 12);
  r.fill(kiosk, Qt::white);
  r.thin(kiosk, r.inkAt(1), 1.1);
}

// The right leg repeats the left curve with the sign of x flipped; change both together to keep
// the tower symmetric.
void eiffelLattice(Recipe& r) {
  QPainterPath tower(r.at(-15, 2));
  tower.quadTo(r.at(-5, -14), r.at(-2.2, -40));
  tower.lineTo(r.at(2.2, -40));
  tower.quadTo(r.at(5, -14), r.at(15, 2));
  tower.closeSubpath();
  r.fill(tower, rgb(0.76, 0.56, 0.44));
  r.outline(tower);
  // The arch is painted white over the tower rather than cut out of it, so the plinth does not
  // show through.
  const QPainterPath arch = r.upperHalfDisc(0, 2, 7.5);
  r.fill(arch, Qt::white);
  r.thin(arch, r.inkAt(1), 1.1);
  // Both bars are slightly wider than the tower at their height (about 8.2 to each side here,
  // against 9), so they jut out like platforms; they come after the outline so that it does not
  // cross them.
  r.fill(r.rect(-9, -12, 18, 2.8), rgb(0.58, 0.38, 0.3));
  r.fill(r.rect(-5.5, -24, 11, 2.8), rgb(0.58, 0.38, 0.3));
  r.thin(r.line(0, -40, 0, -47), r.inkAt(1), 1.6);
}

void triumphArch(Recipe& r) {
  const QPainterPath body = r.rounded(-17, -31, 34, 33, 2);
  r.fill(body, rgb(0.96, 0.89, 0.79));
  r.outline(body);
  // Reaches from -33 to -28 and is wider than the body, so it hides the body's rounded top
  // corners, which end at -29.
  const QPainterPath attic = r.rect(-18.5, -33, 37, 5);
  r.fill(attic, rgb(0.88, 0.76, 0.64));
  r.thin(attic, r.inkAt(1), 1.1);
  QPainterPath opening(r.at(-6.5, 2));
  opening.lineTo(r.at(-6.5, -13));
  // The box is 13 square with its centre at (0, -13), so the arc begins exactly where the left
  // side ended and peaks at -19.5; moving one without the other would bend the jamb.
  opening.arcTo(QRectF(r.at(-6.5, -19.5), QSizeF(13, 13)), 180, -180);
  opening.lineTo(r.at(6.5, 2));
  opening.closeSubpath();
  r.fill(opening, Qt::white);
  r.thin(opening, r.inkAt(1), 1.1);
}

void louvrePyramid(Recipe& r) {
  const QPainterPath court = r.rect(-20, -22, 40, 15);
  r.fill(court, rgb(0.94, 0.86, 0.76));
  r.thin(court, r.inkAt(1), 1);
  r.fill(r.poly({{-20, -22}, {-9, -22}, {-14.5, -29}}), rgb(0.36, 0.44, 0.54));
  r.fill(r.poly({{9, -22}, {20, -22}, {14.5, -29}}), rgb(0.36, 0.44, 0.54));
  // The two glass faces share the edge from (0, 4) to (0, -18). At 0.92 opacity the court behind
  // them still shows faintly, so it has to be painted first.
  const QPainterPath lit = r.poly({{-14, 2}, {0, 4}, {0, -18}});
  const QPainterPath shaded = r.poly({{0, 4}, {14, 2}, {0, -18}});
  r.fill(lit, rgb(0.74, 0.91, 0.96, 0.92));
  r.fill(shaded, rgb(0.54, 0.78, 0.88, 0.92));
  r.thin(lit, r.inkAt(1), 1.15);
  r.thin(shaded, r.inkAt(1), 1.15);
}

void grandOpera(Recipe& r) {
  // The flat side of the dome lies at -23, the top of the facade, whose outline then covers the
  // seam.
  const QPainterPath dome = r.upperHalfDisc(0, -23, 13);
  r.fill(dome, rgb(0.42, 0.68, 0.6));
  r.thin(dome, r.inkAt(1), 1.1);
  const QPainterPath facade = r.rect(-19, -23, 38, 25);
  r.fill(facade, rgb(0.96, 0.88, 0.8));
  r.outline(facade);
  for (double dx : {-13.0, -6.5, 0.0, 6.5, 13.0}) r.fill(r.rect(dx - 1.6, -16, 3.2, 16), rgb(0.72, 0.56, 0.48));
  // Spans -39 to -34 and so overlaps the dome's top at -36 instead of floating above it.
  r.fill(r.circleBox(-2.5, -39, 5), rgb(0.94, 0.76, 0.24));
}

void torii(Recipe& r) {
  const QColor red = rgb(0.88, 0.26, 0.2), dark = rgb(0.64, 0.16, 0.14);
  r.fill(r.rect(-11, -30, 4.5, 30), red);
  r.fill(r.rect(6.5, -30, 4.5, 30), dark);
  // Painted after the posts because it covers their top ends: they reach -30, while the beam comes
  // down to -29.
  const QPainterPath beam = r.poly({{-20, -36}, {20, -36}, {16, -29}, {-16, -29}});
  r.fill(beam, red);
  r.outline(beam);
  r.fill(r.rect(-15, -23, 30, 4), dark);
}

void pagoda(Recipe& r) {
  // Storeys go from the bottom up so that each one stands in front of the roof below. The base y
  // steps 0, -11, -22, while the roof's half width h shrinks 17, 13.5, 10 and the wall's half
  // width w 10.2, 8.1, 6.
  for (int i = 0; i < 3; ++i) {
    const double y = -11.0 * i, h = 17 - 3.5 * i, w = 0.6 * h;
    r.fill(r.poly({{-w, y}, {0, y + 2}, {0, y - 7}, {-w, y - 9}}), rgb(0.96, 0.92, 0.84));
    r.fill(r.poly({{0, y + 2}, {w, y}, {w, y - 9}, {0, y - 7}}), rgb(0.82, 0.76, 0.68));
    const QPainterPath roof = r.poly({{-h, y - 7}, {0, y - 4}, {h, y - 7}, {0, y - 14}});
    r.fill(roof, i == 2 ? rgb(0.78, 0.3, 0.24) : rgb(0.26, 0.34, 0.44));
    r.outline(roof);
  }
  // Starts at -35, just below the top roof's peak at -22 - 14 = -36, so no gap shows.
  r.stroke(r.line(0, -35, 0, -44), rgb(0.88, 0.7, 0.24), 2, Qt::RoundCap, Qt::MiterJoin);
}

void castleKeep(Recipe& r) {
  const QPainterPath lit = r.poly({{-18, 1}, {0, 5}, {0, -7}, {-14, -10}});
  const QPainterPath shaded = r.poly({{0, 5}, {18, 1}, {14, -10}, {0, -7}});
  r.fill(lit, rgb(0.72, 0.7, 0.65));
  r.fill(shaded, rgb(0.56, 0.54, 0.5));
  r.outline(lit);
  r.outline(shaded);
  for (int j = 0; j < 2; ++j) {
    // L is the roof's half width and w the wall's: 15 and 10.8 for the lower storey, 11 and 7.92
    // for the upper, whose y is -22. The lower storey must come first, as the upper one covers
    // part of its roof.
    const double L = 15 - 4.0 * j, w = 0.72 * L, y = -9 - 13.0 * j;
    r.fill(r.poly({{-w, y}, {0, y + 2.5}, {0, y - 7}, {-w, y - 9.5}}), rgb(0.99, 0.98, 0.95));
    r.fill(r.poly({{0, y + 2.5}, {w, y}, {w, y - 9.5}, {0, y - 7}}), rgb(0.86, 0.84, 0.8));
    const QPainterPath roof = r.poly({{-L, y - 8}, {0, y - 4.5}, {L, y - 8}, {0, y - 15.5}});
    r.fill(roof, rgb(0.25, 0.56, 0.48));
    r.outline(roof);
  }
  // Covers the upper roof's peak, which lies at -22 - 15.5 = -37.5.
  r.fill(r.rounded(-5, -40, 10, 3.5, 1.5), rgb(0.94, 0.76, 0.22));
}

void deerShrine(Recipe& r) {
  r.fill(r.rect(-14, -20, 4.5, 20), rgb(0.76, 0.74, 0.7));
  const QPainterPath roof = r.poly({{-19, -22}, {-5, -22}, {-12, -29}});
  r.fill(roof, rgb(0.64, 0.62, 0.58));
  r.thin(roof, r.inkAt(1), 1);
  // The trunk comes before the three discs of foliage, which hide its top.
  r.fill(r.rect(7, -18, 3.5, 18), rgb(0.44, 0.3, 0.22));
  r.fill(r.circle(9, -24, 9.5), rgb(0.88, 0.28, 0.18));
  r.fill(r.circle(3, -19, 7.5), rgb(0.94, 0.46, 0.2));
  r.fill(r.circle(14, -19, 7), rgb(0.78, 0.2, 0.16));
  r.fill(r.rounded(-6, -12, 11, 6, 3), rgb(0.76, 0.5, 0.28));
  r.fill(r.circleBox(-8, -20, 6.5), rgb(0.82, 0.56, 0.32));
  // Both legs go into one path and are stroked together; they start at -6, the underside of the
  // body.
  QPainterPath legs = r.line(-4, -6, -5, 1);
  legs.addPath(r.line(3, -6, 4, 1));
  r.thin(legs, rgb(0.48, 0.3, 0.18), 1.5);
}

void romanColumn(Recipe& r) {
  const QPainterPath steps = r.poly({{-19, 1}, {19, 1}, {16, -5}, {-16, -5}});
  r.fill(steps, rgb(0.88, 0.84, 0.76));
  r.thin(steps, r.inkAt(1), 1);
  for (double dx : {-11.0, 0.0, 11.0}) {
    const QPainterPath column = r.rect(dx - 3.2, -29, 6.4, 24);
    // The gradient is set per column from its own left to its own right edge, so each shaft looks
    // round; one gradient across all three would shade them as a single wall. Both ends share the
    // same y, which keeps the shading purely horizontal.
    r.fill(column, r.gradient({dx - 3.2, -17}, {dx + 3.2, -17}, rgb(0.99, 0.97, 0.92), rgb(0.78, 0.73, 0.65)));
    r.thin(column, r.inkAt(0.75), 0.95);
  }
  const QPainterPath pediment = r.poly({{-20, -29}, {20, -29}, {0, -42}});
  r.fill(pediment, rgb(0.94, 0.89, 0.8));
  r.outline(pediment);
}

void cathedral(Recipe& r) {
  const QPainterPath lit = r.poly({{-15, -2}, {0, 3}, {0, -19}, {-15, -24}});
  r.fill(lit, rgb(0.95, 0.89, 0.78));
  r.outline(lit);
  const QPainterPath shaded = r.poly({{0, 3}, {15, -2}, {15, -24}, {0, -19}});
  r.fill(shaded, rgb(0.82, 0.74, 0.62));
  r.outline(shaded);
  // The inner corner of each spire's foot is at -20 and its outer one at -22, so the spires,
  // painted over the walls, hide the wall tops where they stand.
  for (double x : {-9.0, 9.0}) {
    const QPainterPath a = r.poly({{x - 4.5, -22}, {x, -20}, {x, -46}});
    const QPainterPath b = r.poly({{x, -20}, {x + 4.5, -22}, {x, -46}});
    r.fill(a, rgb(0.42, 0.62, 0.58));
    r.outline(a);
    r.fill(b, rgb(0.27, 0.45, 0.43));
    r.outline(b);
  }
  // Centred on x = 0, so it sits across the front edge and must follow both walls and their
  // outlines.
  const QPainterPath rose = r.circleBox(-3.8, -15, 7.6);
  r.fill(rose, rgb(0.85, 0.42, 0.34));
  r.thin(rose, r.inkAt(1), 1);
}

void stationDome(Recipe& r) {
  const QPainterPath lit = r.poly({{-18, -2}, {0, 4}, {0, -15}, {-18, -21}});
  const QPainterPath shaded = r.poly({{0, 4}, {18, -2}, {18, -21}, {0, -15}});
  // This diamond shares its two front edges with the tops of the walls; moving one of those
  // corners means moving it in the wall as well.
  const QPainterPath roof = r.poly({{-18, -21}, {0, -15}, {18, -21}, {0, -27}});
  r.fill(lit, rgb(0.94, 0.78, 0.52));
  r.fill(shaded, rgb(0.8, 0.61, 0.38));
  r.fill(roof, rgb(0.78, 0.36, 0.28));
  r.outline(lit);
  r.outline(shaded);
  r.outline(roof);
  const QPainterPath dome = r.upperHalfDisc(0, -23, 10);
  r.fill(dome, r.gradient({-10, -30}, {10, -22}, rgb(0.45, 0.74, 0.65), rgb(0.24, 0.5, 0.46)));
  r.outline(dome);
  // Starts at the dome's top, -23 - 10 = -33.
  r.outline(r.line(0, -33, 0, -40));
}

void lighthouse(Recipe& r) {
  const QPainterPath tower = r.poly({{-8, 1}, {8, 1}, {5, -32}, {-5, -32}});
  r.fill(tower, r.gradient({-8, -15}, {8, -15}, rgb(0.99, 0.97, 0.93), rgb(0.8, 0.77, 0.73)));
  // The band's sides follow the taper: at -11 the tower is about 6.9 to each side and the band
  // 6.8, at -20 about 6.1 and 6. The tower is outlined only afterwards, so its ink runs unbroken
  // over the band.
  r.fill(r.poly({{-6.8, -11}, {6.8, -11}, {6, -20}, {-6, -20}}),
         r.gradient({-7, -15}, {7, -15}, rgb(0.9, 0.34, 0.25), rgb(0.66, 0.2, 0.16)));
  r.outline(tower);
  r.fill(r.rect(-4.5, -38, 9, 6), rgb(1, 0.86, 0.38));
  const QPainterPath cap = r.poly({{-6, -38}, {6, -38}, {0, -46}});
  r.fill(cap, rgb(0.84, 0.28, 0.22));
  r.outline(cap);
}

void bridge(Recipe& r) {
  const QPainterPath deck = r.poly({{-22, -7}, {18, -13}, {22, -9}, {-18, -3}});
  r.fill(deck, rgb(0.84, 0.78, 0.68));
  r.outline(deck);
  QPainterPath rear(r.at(-18, -8));
  rear.quadTo(r.at(-1, -38), r.at(16, -13));
  r.stroke(rear, rgb(0.24, 0.42, 0.52), 2.6, Qt::RoundCap, Qt::MiterJoin);
  // The same curve as the rear one moved by (3, 3), which gives the bridge its depth; keep the two
  // in step.
  QPainterPath front(r.at(-15, -5));
  front.quadTo(r.at(2, -35), r.at(19, -10));
  r.stroke(front, r.accent(), 2.8, Qt::RoundCap, Qt::MiterJoin);
  QPainterPath hangers;
  // Gives four lines, at t = 0.25, 0.41, 0.57 and 0.73, or x = -6.5, -1.06, 4.38 and 9.82. The
  // mapping -15 + 34t runs between the ends of the front arch.
  for (double t = 0.25; t <= 0.75 + 1e-9; t += 0.16) hangers.addPath(r.line(-15 + 34 * t, -7, -15 + 34 * t, -22));
  r.thin(hangers, r.inkAt(0.45), 0.9);
}

void tower(Recipe& r) {
  const QPainterPath lit = r.poly({{-9, 1}, {0, 4}, {0, -34}, {-6, -31}});
  const QPainterPath shaded = r.poly({{0, 4}, {9, 1}, {6, -31}, {0, -34}});
  r.fill(lit, rgb(0.72, 0.84, 0.92));
  r.fill(shaded, rgb(0.42, 0.58, 0.74));
  r.fill(r.poly({{-6, -31}, {0, -34}, {6, -31}, {0, -28}}), rgb(0.95, 0.78, 0.4));
  // Outlines wait until all three fills are down; otherwise the next face would cover half of the
  // ink on a shared edge.
  r.outline(lit);
  r.outline(shaded);
  r.stroke(r.line(0, -34, 0, -48), r.accent(), 2, Qt::RoundCap, Qt::MiterJoin);
}

// The hull's two faces share the edge from (2, -3) to (-1, 2). The sails stand at x = -1 and x =
// 1, leaving a narrow gap where a mast would be.
void harborSail(Recipe& r) {
  const QPainterPath lit = r.poly({{-16, -7}, {2, -3}, {-1, 2}, {-13, -1}});
  r.fill(lit, rgb(0.92, 0.4, 0.26));
  r.outline(lit);
  const QPainterPath shaded = r.poly({{2, -3}, {16, -8}, {12, -2}, {-1, 2}});
  r.fill(shaded, rgb(0.72, 0.28, 0.2));
  r.outline(shaded);
  const QPainterPath main = r.poly({{-1, -9}, {-1, -39}, {-15, -11}});
  r.fill(main, rgb(0.99, 0.97, 0.92));
  r.outline(main);
  const QPainterPath jib = r.poly({{1, -9}, {1, -34}, {13, -11}});
  r.fill(jib, rgb(0.84, 0.88, 0.92));
  r.outline(jib);
}

void forestTrees(Recipe& r) {
  struct Tree {
    double x, y, s;
  };
  // The two smaller trees at the sides come first and the large middle one last, as it stands
  // nearest, with its foot lowest at 2. All measures scale by s around the foot (x, y).
  for (const Tree& t : {Tree{-11, -2, 0.78}, Tree{11, -1, 0.74}, Tree{0, 2, 1.05}}) {
    r.fill(r.rect(t.x - 2 * t.s, t.y - 9 * t.s, 4 * t.s, 9 * t.s), rgb(0.48, 0.33, 0.22));
    // Each pair is a tier's height above the foot and its half width. The wide lower tier is
    // painted first and hides the trunk's top; the narrow upper one overlaps it. For the middle
    // tree the tip lies at 2 - (18 + 14) * 1.05 = -31.6.
    for (const auto& [a, b] : {std::pair{8.0, 11.0}, std::pair{18.0, 8.0}}) {
      const double yb = t.y - a * t.s;
      const QPainterPath lit = r.poly({{t.x - b * t.s, yb}, {t.x, yb + 2.5 * t.s}, {t.x, yb - 14 * t.s}});
      const QPainterPath shaded = r.poly({{t.x, yb + 2.5 * t.s}, {t.x + b * t.s, yb}, {t.x, yb - 14 * t.s}});
      r.fill(lit, rgb(0.35, 0.62, 0.38));
      r.fill(shaded, rgb(0.22, 0.45, 0.28));
      r.thin(lit, r.inkAt(0.85), 1.1);
      r.thin(shaded, r.inkAt(0.85), 1.1);
    }
  }
}

void mountainPeak(Recipe& r) {
  const QPainterPath lit = r.poly({{-20, -1}, {1, 3}, {-2, -36}});
  const QPainterPath shaded = r.poly({{1, 3}, {20, -1}, {-2, -36}});
  r.fill(lit, rgb(0.45, 0.62, 0.56));
  r.fill(shaded, rgb(0.28, 0.44, 0.46));
  // The snow repeats the summit (-2, -36), and its lower corners lie close to the slopes and the
  // ridge, so it must move with the peak. The outlines follow it and cover the joins.
  r.fill(r.poly({{-8, -24}, {-1, -21}, {-2, -36}}), Qt::white);
  r.fill(r.poly({{-1, -21}, {6, -24}, {-2, -36}}), rgb(0.84, 0.9, 0.94));
  r.outline(lit);
  r.outline(shaded);
}

void ferrisWheel(Recipe& r) {
  const double hx = 0, hy = -26;
  QPainterPath stand(r.at(-11, 1));
  stand.lineTo(r.at(hx, hy));
  stand.lineTo(r.at(11, 1));
  r.stroke(stand, r.inkAt(1), 2, Qt::RoundCap, Qt::MiterJoin);
  r.thin(r.circle(hx, hy, 15), r.accent(), 2.4);
  r.thin(r.circle(hx, hy, 8.25), r.inkAt(0.45), 1);
  for (int k = 0; k < 8; ++k) {
    // Eight steps of 45 degrees. As y grows downwards they go clockwise: k = 0 is at the right, k
    // = 2 at the bottom.
    const double a = k * std::numbers::pi / 4;
    const double ex = hx + 15 * std::cos(a), ey = hy + 15 * std::sin(a);
    r.thin(r.line(hx, hy, ex, ey), r.inkAt(0.35), 0.9);
    // Painted after its spoke to hide the spoke's end. With an even number of cabins the two
    // colours alternate all the way round.
    r.fill(r.circle(ex, ey, 2.6), k % 2 == 0 ? rgb(0.95, 0.72, 0.25) : rgb(0.3, 0.62, 0.78));
  }
}

void tramCafe(Recipe& r) {
  const QPainterPath lit = r.poly({{-14, -2}, {-1, 3}, {-1, -14}, {-14, -19}});
  const QPainterPath shaded = r.poly({{-1, 3}, {16, -4}, {16, -21}, {-1, -14}});
  const QPainterPath roof = r.poly({{-14, -19}, {-1, -14}, {16, -21}, {3, -26}});
  r.fill(lit, rgb(0.25, 0.54, 0.36));
  r.fill(shaded, rgb(0.18, 0.4, 0.28));
  r.fill(roof, rgb(0.95, 0.8, 0.36));
  r.outline(lit);
  r.outline(shaded);
  r.outline(roof);
  // The window's edges slant much like the side wall's, so it seems to lie on that face; it comes
  // last to stay on top of the fill.
  r.fill(r.poly({{2, -6}, {13, -10}, {13, -16}, {2, -12}}), rgb(0.98, 0.94, 0.76));
}

}  // namespace

QColor IsometricLandmarkPictogram::ink() { return rgb(0.21, 0.19, 0.18); }

// The plinth's colour: green, blue, or sand for all other kinds, so a kind added later gets sand
// unless it is listed here.
QColor IsometricLandmarkPictogram::groundColor(HandDrawnLandmarkKind kind) {
  switch (kind) {
    case HandDrawnLandmarkKind::ForestTrees:
    case HandDrawnLandmarkKind::MountainPeak:
      return rgb(0.76, 0.85, 0.68);
    case HandDrawnLandmarkKind::HarborSail:
    case HandDrawnLandmarkKind::Lighthouse:
      return rgb(0.74, 0.88, 0.92);
    default:
      return rgb(0.96, 0.93, 0.86);
  }
}

// No points give an empty path, which paints nothing; the check also keeps front() from being
// called on an empty vector.
QPainterPath IsometricLandmarkPictogram::isoFace(const std::vector<QPointF>& points) {
  QPainterPath path;
  if (points.empty()) return path;
  path.moveTo(points.front());
  for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  path.closeSubpath();
  return path;
}

// Set low because the pictures mostly rise from this point: a canvas 60 high puts it at 48,
// leaving 48 above for the tallest mast and 12 below for the plinth, which reaches 9.5.
QPointF IsometricLandmarkPictogram::basePoint(const QRectF& canvas) {
  return {canvas.left() + 0.5 * canvas.width(), canvas.top() + 0.8 * canvas.height()};
}

// The canvas only places the picture; it neither scales nor clips it.
void IsometricLandmarkPictogram::drawInCanvas(QPainter& painter, const QRectF& canvas, HandDrawnLandmarkKind kind,
                                              const QColor& accent) {
  draw(painter, basePoint(canvas), kind, accent);
}

// The size is fixed, so a caller wanting another scale has to set it on the painter beforehand.
// Saving and restoring keeps the antialiasing hint from leaking into the caller's later painting.
void IsometricLandmarkPictogram::draw(QPainter& painter, QPointF base, HandDrawnLandmarkKind kind, const QColor& accent) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  Recipe r(painter, base, accent);
  // Shadow and plinth, common to every kind.
  r.fill(r.ellipse(-18, -3, 42, 12), rgb(0.15, 0.16, 0.18, 0.18));
  QColor side = groundColor(kind);
  side.setAlphaF(0.72f);
  // The same ellipse as the top but 3.5 lower, so once the top is painted only a rim remains
  // visible and reads as the plinth's thickness.
  r.fill(r.ellipse(-22, -4.5, 44, 14), side);
  const QPainterPath top = r.ellipse(-22, -8, 44, 14);
  r.fill(top, groundColor(kind));
  r.thin(top, r.inkAt(0.35), 1);
  // There is no default case, so compilers that check enum switches can warn about a kind without
  // a drawing; such a kind would show just the plinth.
  switch (kind) {
    case HandDrawnLandmarkKind::OperaSails: operaSails(r); break;
    case HandDrawnLandmarkKind::CoastalPool: coastalPool(r); break;
    case HandDrawnLandmarkKind::EiffelLattice: eiffelLattice(r); break;
    case HandDrawnLandmarkKind::TriumphArch: triumphArch(r); break;
    case HandDrawnLandmarkKind::LouvrePyramid: louvrePyramid(r); break;
    case HandDrawnLandmarkKind::GrandOpera: grandOpera(r); break;
    case HandDrawnLandmarkKind::Torii: torii(r); break;
    case HandDrawnLandmarkKind::Pagoda: pagoda(r); break;
    case HandDrawnLandmarkKind::CastleKeep: castleKeep(r); break;
    case HandDrawnLandmarkKind::DeerShrine: deerShrine(r); break;
    case HandDrawnLandmarkKind::RomanColumn: romanColumn(r); break;
    case HandDrawnLandmarkKind::Cathedral: cathedral(r); break;
    case HandDrawnLandmarkKind::StationDome: stationDome(r); break;
    case HandDrawnLandmarkKind::Lighthouse: lighthouse(r); break;
    case HandDrawnLandmarkKind::Bridge: bridge(r); break;
    case HandDrawnLandmarkKind::Tower: tower(r); break;
    case HandDrawnLandmarkKind::HarborSail: harborSail(r); break;
    case HandDrawnLandmarkKind::ForestTrees: forestTrees(r); break;
    case HandDrawnLandmarkKind::MountainPeak: mountainPeak(r); break;
    case HandDrawnLandmarkKind::FerrisWheel: ferrisWheel(r); break;
    case HandDrawnLandmarkKind::TramCafe: tramCafe(r); break;
  }
  painter.restore();
}
