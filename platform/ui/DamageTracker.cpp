#include "platform/ui/DamageTracker.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/AnimationEngine.h"
#include "platform/ui/internal/ViewTree.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace ui {

namespace damage {

// More rects than this are merged (the pair whose union adds least area first).
constexpr size_t kMaxRects = 4;
// Points a change is grown by on every side: antialiased edges and filtered pictures.
constexpr double kMarginPoints = 2;

// Null for an empty result: touching rects do not overlap.
Rect meet(const Rect& a, const Rect& b) {
    const Rect r = a.intersection(b);
    return r.isEmpty() ? Rect::null() : r;
}

Rect join(const Rect& a, const Rect& b) {
    if (a.isEmpty()) return b.isEmpty() ? Rect::null() : b;
    if (b.isEmpty()) return a;
    return a.unionWith(b);
}

// The transform from a view's own drawing (its bounds' size at the origin) to the window,
// as the renderer builds it.
AffineTransform placed(const AffineTransform& parent, const LayerValues& values, const Layer::TransitionState& t) {
    AffineTransform m = parent.translated(values.position.x + t.offset.x, values.position.y + t.offset.y);
    if (!values.transform.isIdentity()) m = AffineTransform::concat(values.transform, m);
    return m.translated(-values.bounds.width() / 2, -values.bounds.height() / 2);
}

// What the view itself draws, in its own coordinates.
Rect ownArea(const View& view, const LayerValues& values) {
    const Rect local(0, 0, values.bounds.width(), values.bounds.height());
    const ImagePtr& image = view.layer().contents() ? view.layer().contents() : view.drawnContents();
    if (!image) return local;
    const Rect picture = internal::contentPlacement(view.contentMode(), image->size(), local);
    return join(local, view.layer().masksToBounds() ? meet(picture, local) : picture);
}

bool shadowed(const Layer& layer, const LayerValues& values) {
    return values.shadowOpacity > 0 && !layer.masksToBounds() && !layer.shadowColor().isClear();
}

// Where the layer's shadow lands, from what its group draws (`drawn`).
Rect shadowArea(const Layer& layer, const AffineTransform& m, const Rect& drawn, const Rect& clip, double scale) {
    const Rect source = layer.shadowPath() ? meet(m.apply(*layer.shadowPath()), clip) : drawn;
    if (source.isEmpty()) return Rect::null();
    const double sigma = layer.shadowRadius() * scale / 2;
    const double pad = (std::ceil(sigma * 3) + 2) / scale;
    return meet(source.offsetBy(layer.shadowOffset().width, layer.shadowOffset().height).insetBy(-pad, -pad), clip);
}

bool sameValues(const LayerValues& a, const LayerValues& b) {
    return a.position == b.position && a.bounds == b.bounds && a.transform == b.transform && a.opacity == b.opacity &&
           a.backgroundColor == b.backgroundColor && a.cornerRadius == b.cornerRadius &&
           a.borderWidth == b.borderWidth && a.shadowOpacity == b.shadowOpacity;
}

// One view as one frame drew it.
struct Taken {
    std::weak_ptr<const View> owner;  // tells a new view at a freed view's address
    bool owned = false;
    internal::FrameValues drawn;
    bool masks = false;
    Color borderColor;
    Color shadowColor;
    Size shadowOffset;
    double shadowRadius = 0;
    std::optional<Rect> shadowPath;
    ImagePtr picture;  // held: a freed picture's address cannot come back as another's
    ContentMode mode = ContentMode::ScaleToFill;
    std::vector<const View*> children;
    AffineTransform m;
    Rect clip;
    Rect area;  // the subtree's drawing in the window, its shadow included, within the clip

    bool looksLike(const Taken& o) const {
        return sameValues(drawn.values, o.drawn.values) && drawn.transition.fade == o.drawn.transition.fade &&
               drawn.transition.offset == o.drawn.transition.offset && masks == o.masks &&
               borderColor == o.borderColor && shadowColor == o.shadowColor && shadowOffset == o.shadowOffset &&
               shadowRadius == o.shadowRadius && shadowPath == o.shadowPath && picture == o.picture &&
               mode == o.mode && m == o.m && clip == o.clip;
    }
};

using Frame = std::unordered_map<const View*, Taken>;
// Records of earlier frames, taken again instead of allocated.
using Spares = std::vector<Frame::node_type>;

struct Taker {
    Frame& frame;
    Spares& spares;
    std::vector<Rect>& shadowGroups;
    double scale;

    // The view's subtree's drawing in the window, as the renderer visits it.
    Rect take(const View& view, const AffineTransform& parent, const Rect& clip) {
        const Layer& layer = view.layer();
        if (layer.isHidden()) return Rect::null();
        const Layer::TransitionState transition = layer.transitionState();
        LayerValues values = layer.presentation();
        if (values.opacity * transition.fade <= 0) return Rect::null();
        Frame::node_type node;
        if (spares.empty()) {
            Frame fresh;
            node = fresh.extract(fresh.emplace(&view, Taken{}).first);
        } else {
            node = std::move(spares.back());
            spares.pop_back();
            node.key() = &view;
        }
        Taken& t = node.mapped();
        t.drawn.values = std::move(values);
        t.drawn.transition = transition;
        const LayerValues& v = t.drawn.values;
        t.owner = view.weak_from_this();
        t.owned = !t.owner.expired();
        t.masks = layer.masksToBounds();
        t.borderColor = layer.borderColor();
        t.shadowColor = layer.shadowColor();
        t.shadowOffset = layer.shadowOffset();
        t.shadowRadius = layer.shadowRadius();
        t.shadowPath = layer.shadowPath();
        t.picture = layer.contents() ? layer.contents() : view.drawnContents();
        t.mode = view.contentMode();
        t.m = placed(parent, v, t.drawn.transition);
        t.clip = clip;
        t.children.clear();
        const Rect local(0, 0, v.bounds.width(), v.bounds.height());
        Rect area = meet(t.m.apply(ownArea(view, v)), clip);
        const Rect inner = t.masks ? meet(clip, t.m.apply(local)) : clip;
        const AffineTransform content = t.m.translated(-v.bounds.x(), -v.bounds.y());
        for (const auto& sub : view.subviews()) {
            t.children.push_back(sub.get());
            if (!inner.isEmpty()) area = join(area, take(*sub, content, inner));
        }
        if (shadowed(layer, v)) {
            area = join(area, shadowArea(layer, t.m, area, clip, scale));
            // A shadow is blurred from the whole group: it is redrawn whole or not at all.
            if (!area.isEmpty()) shadowGroups.push_back(area);
        }
        t.area = area;
        const auto placedAt = frame.insert(std::move(node));
        if (!placedAt.inserted) placedAt.position->second = std::move(placedAt.node.mapped());
        return area;
    }
};

// Subviews that came or went damage where they are or were; of those that stayed, the ones
// whose place among the others changed damage where they were and are (two views that
// changed their order can only differ where one of them is).
void reordered(const std::vector<const View*>& before, const std::vector<const View*>& now, const Frame& last,
               const Frame& frame, std::vector<Rect>& changed) {
    std::vector<const View*> kept, still;
    for (const View* v : before)
        if (std::find(now.begin(), now.end(), v) != now.end()) kept.push_back(v);
    for (const View* v : now)
        if (std::find(before.begin(), before.end(), v) != before.end()) still.push_back(v);
    for (size_t i = 0; i < kept.size() && i < still.size(); ++i) {
        if (kept[i] == still[i]) continue;
        for (const View* v : {kept[i], still[i]}) {
            if (auto it = last.find(v); it != last.end()) changed.push_back(it->second.area);
            if (auto it = frame.find(v); it != frame.end()) changed.push_back(it->second.area);
        }
    }
}

PixelRect toPixels(const Rect& r, double scale, int width, int height) {
    const int x0 = std::max(0, static_cast<int>(std::floor((r.minX() - kMarginPoints) * scale)));
    const int y0 = std::max(0, static_cast<int>(std::floor((r.minY() - kMarginPoints) * scale)));
    const int x1 = std::min(width, static_cast<int>(std::ceil((r.maxX() + kMarginPoints) * scale)));
    const int y1 = std::min(height, static_cast<int>(std::ceil((r.maxY() + kMarginPoints) * scale)));
    return PixelRect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

bool empty(const PixelRect& r) { return r.width <= 0 || r.height <= 0; }

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool overlap(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool inside(const PixelRect& inner, const PixelRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

long area(const PixelRect& r) { return static_cast<long>(r.width) * r.height; }

// Overlapping rects become one; then the pair whose union adds least, until few are left.
void merge(std::vector<PixelRect>& rects) {
    rects.erase(std::remove_if(rects.begin(), rects.end(), empty), rects.end());
    bool again = true;
    while (again) {
        again = false;
        for (size_t i = 0; i < rects.size() && !again; ++i)
            for (size_t j = i + 1; j < rects.size() && !again; ++j)
                if (overlap(rects[i], rects[j])) {
                    rects[i] = unite(rects[i], rects[j]);
                    rects.erase(rects.begin() + static_cast<ptrdiff_t>(j));
                    again = true;
                }
    }
    while (rects.size() > kMaxRects) {
        size_t bi = 0, bj = 1;
        long best = -1;
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const long added = area(unite(rects[i], rects[j])) - area(rects[i]) - area(rects[j]);
                if (best < 0 || added < best) best = added, bi = i, bj = j;
            }
        rects[bi] = unite(rects[bi], rects[bj]);
        rects.erase(rects.begin() + static_cast<ptrdiff_t>(bj));
        merge(rects);
    }
}

}  // namespace damage

struct DamageTracker::State : internal::FrameFilter {
    damage::Frame last;
    damage::Frame next;  // empty between frames
    damage::Spares spares;
    std::vector<Rect> shadowGroups;
    std::vector<Rect> changed;
    bool whole = true;
    double scale = 0;
    Size size;
    mutable int viewsDrawn = 0;
    // While rendering: the rects in window points.
    std::vector<Rect> drawing;

    const internal::FrameValues* valuesFor(const View& view, bool& draw) const override {
        auto it = last.find(&view);
        if (it == last.end()) return nullptr;  // not taken: drawn live
        draw = std::any_of(drawing.begin(), drawing.end(),
                           [&](const Rect& r) { return !damage::meet(r, it->second.area).isEmpty(); });
        if (draw) ++viewsDrawn;
        return &it->second.drawn;
    }
};

DamageTracker::DamageTracker() : state_(std::make_unique<State>()) {}
DamageTracker::~DamageTracker() = default;

void DamageTracker::forget() { state_->whole = true; }

int DamageTracker::viewsDrawn() const { return state_->viewsDrawn; }

std::vector<PixelRect> DamageTracker::takeFrame(Window& window, double scale) {
    State& s = *state_;
    window.layoutAndDisplayIfNeeded();
    const Size size = window.bounds().size;
    const int width = std::max(1, static_cast<int>(std::ceil(size.width * scale - 1e-9)));
    const int height = std::max(1, static_cast<int>(std::ceil(size.height * scale - 1e-9)));
    const Rect canvas(0, 0, width / scale, height / scale);

    damage::Frame& frame = s.next;
    frame.reserve(s.last.size() + 16);
    std::vector<Rect>& shadowGroups = s.shadowGroups;
    shadowGroups.clear();
    damage::Taker taker{frame, s.spares, shadowGroups, scale};
    const Rect origin = window.frame();
    taker.take(window, AffineTransform::translation(-origin.x(), -origin.y()), canvas);

    std::vector<Rect>& changed = s.changed;
    changed.clear();
    const bool whole = s.whole || scale != s.scale || size != s.size;
    if (!whole) {
        for (const auto& [view, now] : frame) {
            auto it = s.last.find(view);
            if (it == s.last.end()) {
                changed.push_back(now.area);
                continue;
            }
            const damage::Taken& before = it->second;
            const bool same = before.owned == now.owned && (!now.owned || !before.owner.owner_before(now.owner)) &&
                              (!now.owned || !now.owner.owner_before(before.owner)) && before.looksLike(now);
            if (!same) {
                changed.push_back(before.area);
                changed.push_back(now.area);
            } else if (before.children != now.children) {
                damage::reordered(before.children, now.children, s.last, frame, changed);
            }
        }
        for (const auto& [view, before] : s.last)
            if (!frame.count(view)) changed.push_back(before.area);
    }
    // The last frame's records become spares; what they hold of their views (the picture,
    // the view's control block) is let go now.
    while (!s.last.empty()) {
        s.spares.push_back(s.last.extract(s.last.begin()));
        s.spares.back().mapped().picture = nullptr;
        s.spares.back().mapped().owner.reset();
    }
    std::swap(s.last, s.next);
    s.whole = false;
    s.scale = scale;
    s.size = size;

    std::vector<PixelRect> rects;
    if (whole) return {PixelRect{0, 0, width, height}};
    for (const Rect& r : changed)
        if (!r.isEmpty()) rects.push_back(damage::toPixels(r, scale, width, height));
    damage::merge(rects);
    // A shadowed group touched by the damage is redrawn whole, until no group is cut.
    for (int round = 0; round < 16 && !rects.empty(); ++round) {
        bool grown = false;
        for (const Rect& g : shadowGroups) {
            const PixelRect p = damage::toPixels(g, scale, width, height);
            if (damage::empty(p)) continue;
            const bool touched = std::any_of(rects.begin(), rects.end(), [&](const PixelRect& r) { return damage::overlap(r, p); });
            const bool held = std::any_of(rects.begin(), rects.end(), [&](const PixelRect& r) { return damage::inside(p, r); });
            if (touched && !held) {
                rects.push_back(p);
                damage::merge(rects);
                grown = true;
            }
        }
        if (!grown) return rects;
    }
    return rects.empty() ? rects : std::vector<PixelRect>{PixelRect{0, 0, width, height}};
}

void DamageTracker::render(Window& window, Canvas& canvas, const std::vector<PixelRect>& rects) {
    State& s = *state_;
    s.viewsDrawn = 0;
    if (rects.empty()) return;
    const double scale = canvas.scale();
    s.drawing.clear();
    canvas.save();
    canvas.beginPath();
    for (const PixelRect& r : rects) {
        const Rect points(r.x / scale, r.y / scale, r.width / scale, r.height / scale);
        s.drawing.push_back(points);
        canvas.addRect(points);
    }
    canvas.clip();
    canvas.setFillColor(Color::blackColor());
    canvas.fillRect(Rect(Point{}, canvas.size()));
    canvas.translate(-window.frame().x(), -window.frame().y());
    internal::renderViewTree(window, canvas, s);
    canvas.restore();
    s.drawing.clear();
}

// Animations that can show ------------------------------------------------------------

namespace damage {

struct Watcher {
    bool shows = false;

    // The subtree's drawing in the window now (its shadow left out: a shadowed view's
    // animations count wherever it is).
    Rect visit(const View& view, const AffineTransform& parent, const Rect& clip, bool moved) {
        const Layer& layer = view.layer();
        if (shows || layer.isHidden()) return Rect::null();
        const LayerValues v = layer.presentation();
        const Layer::TransitionState transition = layer.transitionState();
        const bool animated = layer.hasAnimations();
        // Transparent, and nothing fades it in.
        if (v.opacity * transition.fade <= 0 && !(animated && AnimationEngine::fades(layer))) return Rect::null();
        const AnimationEngine::Motion motion = animated ? AnimationEngine::motion(layer) : AnimationEngine::Motion::None;
        const AffineTransform m = placed(parent, v, transition);
        const Rect local(0, 0, v.bounds.width(), v.bounds.height());
        const Rect own = ownArea(view, v);
        Rect area = meet(m.apply(own), clip);
        const Rect inner = layer.masksToBounds() ? meet(clip, m.apply(local)) : clip;
        const AffineTransform content = m.translated(-v.bounds.x(), -v.bounds.y());
        const bool movesSubviews = moved || motion != AnimationEngine::Motion::None;
        for (const auto& sub : view.subviews()) {
            if (shows) break;
            if (!inner.isEmpty() || movesSubviews) area = join(area, visit(*sub, content, inner, movesSubviews));
        }
        if (!animated || shows) return area;
        if (moved || motion == AnimationEngine::Motion::Moving || shadowed(layer, v)) {
            shows = true;
        } else if (motion == AnimationEngine::Motion::Turning) {
            // Turning about its centre keeps it within a circle there.
            if (!view.subviews().empty()) {
                shows = true;
            } else {
                const Point centre = m.apply(Point{local.width() / 2, local.height() / 2});
                const double stretch = std::sqrt(m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d);
                double radius = 0;
                for (const Point corner : {Point{own.minX(), own.minY()}, Point{own.maxX(), own.minY()},
                                           Point{own.minX(), own.maxY()}, Point{own.maxX(), own.maxY()}})
                    radius = std::max(radius, std::hypot(corner.x - local.width() / 2, corner.y - local.height() / 2));
                radius = radius * stretch + 1;
                const Rect circle(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
                shows = !meet(circle, clip).isEmpty();
            }
        } else {
            shows = !area.isEmpty();
        }
        return area;
    }
};

}  // namespace damage

bool hasVisibleAnimations(const Window& window) {
    if (!window.hasRunningAnimations()) return false;
    damage::Watcher watcher;
    const Rect origin = window.frame();
    watcher.visit(window, AffineTransform::translation(-origin.x(), -origin.y()), Rect(Point{}, window.bounds().size),
                  false);
    return watcher.shows;
}

}  // namespace ui
