#include "formats/DxfSplines.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel::dxf {

namespace {

constexpr int kFitDegree = 3;

Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator*(double k, Vec2 a) { return {k * a.x, k * a.y}; }

double Length(Vec2 v) { return std::hypot(v.x, v.y); }

double Cross(Vec2 a, Vec2 b) { return std::fabs(a.x * b.y - a.y * b.x); }

Vec2 WithLength(Vec2 v, double length)
{
    const double l = Length(v);
    return l > 0 ? (length / l) * v : Vec2{};
}

// The direction of the curve at fit point k (0 or the last) from the five points around it:
// the steps between points, extended by reflection past both ends, weighted by how much the
// neighbouring steps turn.
Vec2 FivePointTangent(const std::vector<Vec2>& q, std::size_t k)
{
    const std::size_t n = q.size() - 1;
    if (n == 1)
        return q[1] - q[0];
    // step(i) = q[i] - q[i - 1] for 1 <= i <= n, reflected beyond.
    const auto step = [&](long i) -> Vec2 {
        const auto inside = [&](long j) { return q[static_cast<std::size_t>(j)] - q[static_cast<std::size_t>(j - 1)]; };
        const long last = static_cast<long>(n);
        if (i >= 1 && i <= last)
            return inside(i);
        const Vec2 s0 = 2 * inside(1) - inside(2);
        if (i == 0)
            return s0;
        if (i == -1)
            return 2 * s0 - inside(1);
        const Vec2 s1 = 2 * inside(last) - inside(last - 1);
        return i == last + 1 ? s1 : 2 * s1 - inside(last);
    };
    const long i = static_cast<long>(k);
    const double before = Cross(step(i - 1), step(i));
    const double after = Cross(step(i + 1), step(i + 2));
    const double alpha = before + after > 0 ? before / (before + after) : 0.5;
    return (1 - alpha) * step(i) + alpha * step(i + 1);
}

// The three cubic B-spline basis functions not zero at knot u = knots[span], by Cox-de Boor.
void BasisAt(const std::vector<double>& knots, std::size_t span, double u, double (&n)[kFitDegree + 1])
{
    double left[kFitDegree + 1] = {}, right[kFitDegree + 1] = {};
    n[0] = 1;
    for (int j = 1; j <= kFitDegree; ++j) {
        left[j] = u - knots[span + 1 - static_cast<std::size_t>(j)];
        right[j] = knots[span + static_cast<std::size_t>(j)] - u;
        double saved = 0;
        for (int r = 0; r < j; ++r) {
            const double temp = n[r] / (right[r + 1] + left[j - r]);
            n[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        n[j] = saved;
    }
}

// Inserts the knot u once into a spline of degree p (knots sorted, points.size() + p + 1 of them).
void InsertKnot(std::vector<double>& knots, std::vector<Weighted>& points, std::size_t p, double u)
{
    const std::size_t n = points.size() - 1;
    const auto end = knots.begin() + static_cast<std::ptrdiff_t>(n + 1);
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(knots.begin(), end, u) - knots.begin()) - 1;
    std::vector<Weighted> out(points.size() + 1);
    for (std::size_t i = 0; i <= n + 1; ++i) {
        if (i + p <= k) {
            out[i] = points[i];
        } else if (i > k) {
            out[i] = points[i - 1];
        } else {
            const double a = (u - knots[i]) / (knots[i + p] - knots[i]);
            out[i] = {a * points[i].x + (1 - a) * points[i - 1].x, a * points[i].y + (1 - a) * points[i - 1].y,
                      a * points[i].w + (1 - a) * points[i - 1].w};
        }
    }
    knots.insert(knots.begin() + static_cast<std::ptrdiff_t>(k + 1), u);
    points = std::move(out);
}

} // namespace

bool FitThroughPoints(Spline& spline)
{
    std::vector<Vec2> q;
    for (const Vec2 p : spline.fit)
        if (q.empty() || p.x != q.back().x || p.y != q.back().y)
            q.push_back(p);
    if (q.size() < 2)
        return false;
    const std::size_t n = q.size() - 1;
    std::vector<double> t(n + 1, 0);
    for (std::size_t k = 1; k <= n; ++k)
        t[k] = t[k - 1] + Length(q[k] - q[k - 1]);
    const double total = t[n];
    for (double& v : t)
        v /= total;
    t[n] = 1;

    const bool given = Length(spline.startTangent) > 0 && Length(spline.endTangent) > 0;
    const Vec2 d0 = WithLength(given ? spline.startTangent : FivePointTangent(q, 0), total);
    const Vec2 dn = WithLength(given ? spline.endTangent : FivePointTangent(q, n), total);

    // Knots 0 0 0 0, the inner parameters, 1 1 1 1; control points P0 .. P(n+2).
    std::vector<double> knots(kFitDegree + 1, 0.0);
    knots.insert(knots.end(), t.begin() + 1, t.end() - 1);
    knots.insert(knots.end(), kFitDegree + 1, 1.0);
    std::vector<Vec2> p(n + 3);
    p[0] = q[0];
    p[n + 2] = q[n];
    p[1] = q[0] + (knots[kFitDegree + 1] / kFitDegree) * d0;
    p[n + 1] = q[n] - ((1 - knots[n + 2]) / kFitDegree) * dn;
    // Fit point k (1 .. n-1) lies at knot t[k] = knots[k + 3]: a P(k) + b P(k+1) + c P(k+2) = Q(k),
    // a system in P2 .. Pn with three diagonals, solved forwards and back.
    std::vector<double> upper(n + 1, 0);
    std::vector<Vec2> rhs(n + 1);
    for (std::size_t k = 1; k < n; ++k) {
        double basis[kFitDegree + 1];
        BasisAt(knots, k + kFitDegree, t[k], basis);
        double a = basis[0], b = basis[1], c = basis[2];
        Vec2 r = q[k];
        if (k == 1)
            r = r - a * p[1], a = 0;
        if (k == n - 1)
            r = r - c * p[n + 1], c = 0;
        if (k > 1) { // eliminate P(k) with the row before
            b -= a * upper[k - 1];
            r = r - a * rhs[k - 1];
        }
        if (!(std::fabs(b) > 0))
            return false;
        upper[k] = c / b;
        rhs[k] = (1 / b) * r;
    }
    for (std::size_t k = n - 1; k >= 1; --k) {
        p[k + 1] = k + 1 < n ? rhs[k] - upper[k] * p[k + 2] : rhs[k];
        if (!std::isfinite(p[k + 1].x) || !std::isfinite(p[k + 1].y))
            return false;
    }
    spline.degree = kFitDegree;
    spline.knots = std::move(knots);
    spline.cx.clear();
    spline.cy.clear();
    for (const Vec2 c : p) {
        spline.cx.push_back(c.x);
        spline.cy.push_back(c.y);
    }
    spline.weights.assign(p.size(), 1.0);
    return true;
}

// Each span [knots[k], knots[k+1]] on its own: its p + 1 control points and 2p knots, both ends
// of the span inserted until each is p knots deep, leave the span's Bezier control points.
void FlattenSpline(const Spline& s, const Affine& to, const EmitPoint& emit, const std::function<bool()>& full)
{
    const auto p = static_cast<std::size_t>(s.degree);
    const std::size_t n = s.cx.size();
    std::vector<double> knots;
    std::vector<Weighted> points;
    for (std::size_t k = p; k < n && !full(); ++k) {
        const double a = s.knots[k], b = s.knots[k + 1];
        if (!(b > a))
            continue;
        knots.assign(s.knots.begin() + static_cast<std::ptrdiff_t>(k - p + 1), s.knots.begin() + static_cast<std::ptrdiff_t>(k + p + 1));
        knots.insert(knots.begin(), knots.front());
        knots.push_back(knots.back());
        points.clear();
        for (std::size_t i = k - p; i <= k; ++i) {
            const Vec2 page = to.Apply({s.cx[i], s.cy[i]});
            const double w = s.weights[i] > 0 ? s.weights[i] : 1;
            points.push_back({page.x * w, page.y * w, w});
        }
        for (const double u : {a, b})
            while (std::count(knots.begin(), knots.end(), u) < static_cast<std::ptrdiff_t>(p))
                InsertKnot(knots, points, p, u);
        const std::size_t last = static_cast<std::size_t>(std::find(knots.begin(), knots.end(), b) - knots.begin()) - 1;
        FlattenRationalBezier(std::span<const Weighted>(points).subspan(last - p, p + 1), emit);
    }
}

} // namespace vantrel::dxf
