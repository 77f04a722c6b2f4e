/*
 * Takes one transformed primitive to the setup engine. ClipAndDraw saturates the colours and
 * unwraps the texture coordinates in the caller's vertices, and then the number of vertices and
 * the form that the vertex program chose decide the way. Triangles are cut, culled and sent as a
 * fan, as edges or as points; lines are shortened; points are kept or dropped whole. What survives
 * is converted by ForSetup and handed to the drawing engine.
 */
#include "sim/chip/vertex_clipper.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "sim/fault.h"

namespace sim {
namespace {

using Form = ve::hand_off::Form;
using Vertex = TransformedVertex;
using Polygon = std::vector<Vertex>;

enum Component { kX, kY, kZ, kW };

// How far a vertex lies inside a plane; 0 still counts as inside. The frustum planes come in pairs
// for each axis: plane 2 asks for y >= 0 and plane 3 for w - y >= 0. The user's planes follow
// them, with distances that the vertex program has worked out.
float Distance(const Vertex& vertex, std::uint32_t plane) {
    using ve::hand_off::plane::kFrustumCount;
    if (plane >= kFrustumCount) return vertex.userDistances[plane - kFrustumCount];
    const float coordinate = vertex.clip[plane / 2];
    return plane % 2 ? vertex.clip[kW] - coordinate : coordinate;
}

template <typename Visit>
void ForEachPlane(std::uint32_t planes, Visit visit) {
    // Each step clears the lowest bit that is set, so planes are visited in ascending order:
    // 0b1010 gives 1 and then 3.
    for (; planes; planes &= planes - 1) visit(std::countr_zero(planes));
}

std::uint32_t PlanesCrossed(std::span<const Vertex> vertices, std::uint32_t planes) {
    std::uint32_t crossed = 0;
    ForEachPlane(planes, [&](int plane) {
        // Negating >= rather than writing < makes a distance that is not a number count as
        // outside.
        for (const Vertex& vertex : vertices) crossed |= !(Distance(vertex, plane) >= 0) << plane;
    });
    return crossed;
}

template <std::size_t kCount>
void MoveTowards(std::array<float, kCount>& from, const std::array<float, kCount>& to, float share) {
    for (std::size_t i = 0; i < kCount; ++i) from[i] += (to[i] - from[i]) * share;
}

// Not a number counts as 0.
void Saturate(Vector4& color) {
    // The order of the arguments matters: std::max returns its first one when the comparison
    // fails, so 0 has to come first to replace what is not a number.
    for (float& channel : color) channel = std::min(std::max(0.0f, channel), 1.0f);
}

// The channels are saturated, so the floor of a half more is the nearest step.
DWORD Packed(const Vector4& color) {
    const auto channel = [&](Component component) {
        return DWORD(std::floor(color[component] * 255 + 0.5f));
    };
    return channel(kW) << 24 | channel(kX) << 16 | channel(kY) << 8 | channel(kZ);
}

HwVertex ForSetup(const Vertex& vertex) {
    const auto& [first, second] = vertex.texture;
    return {vertex.screen[kX],
            vertex.screen[kY],
            vertex.screen[kZ],
            vertex.screen[kW],
            Packed(vertex.diffuse),
            Packed(vertex.specular),
            {{first[kX], first[kY], vertex.pointSize, first[kW]}, {second[kX], second[kY], 0, second[kW]}}};
}

// Twice the area, which is positive when the polygon runs clockwise on the screen.
float Area(std::span<const Vertex> polygon) {
    // The sum runs over a fan around the first vertex. Fewer than three vertices give 0, which
    // IsCulled never culls.
    float area = 0;
    for (std::size_t i = 2; i < polygon.size(); ++i) {
        const Vector4 &a = polygon[0].screen, &b = polygon[i - 1].screen, &c = polygon[i].screen;
        area += (b[kX] - a[kX]) * (c[kY] - a[kY]) - (c[kX] - a[kX]) * (b[kY] - a[kY]);
    }
    return area;
}

class Clipper {
public:
    Clipper(const ClipState& state, DrawingEngine& engine) : state_{state}, engine_{engine} {}

    void Draw(std::span<Vertex> vertices) {
        for (Vertex& vertex : vertices) {
            Saturate(vertex.diffuse);
            Saturate(vertex.specular);
            // The first vertex is 0 ahead of itself and so stays as it is, which gives the later
            // ones a fixed reference.
            if (state_.form != Form::Points) Unwrap(vertex, vertices[0]);
        }
        if (state_.form == Form::Nothing) Fault("the vertex program stops without saying what to draw");
        if (vertices.size() == 3) return DrawTriangle(vertices);
        if (vertices.size() == 2 && state_.form == Form::Edges) return DrawLine(vertices[0], vertices[1]);
        // Other combinations, such as two vertices to be filled, also end here, and DrawPoints
        // reports them.
        DrawPoints(vertices);
    }

private:
    // A coordinate that wraps takes the shorter way from the first vertex.
    void Unwrap(Vertex& vertex, const Vertex& first) const {
        for (int set = 0; set < 2; ++set) {
            for (const Component component : {kX, kY}) {
                // The periods are stored backwards: x and y of the first set are at 3 and 2, those
                // of the second at 1 and 0. A period of 0 means no wrapping.
                const float period = state_.wrapPeriods[kW - 2 * set - component];
                if (period == 0) continue;
                const float ahead = vertex.texture[set][component] - first.texture[set][component];
                // With a period of 1, a first vertex at 0.9 and this one at 0.1, it is 0.8 behind,
                // and moves to 1.1.
                if (std::abs(ahead) > period / 2)
                    vertex.texture[set][component] -= std::copysign(period, ahead);
            }
        }
    }

    // Always from the inside out, so that two triangles get the same vertex on the edge that they share.
    Vertex Crossing(const Vertex& inside, const Vertex& outside, int plane) const {
        // Distances of 3 and -1 give a share of 0.75. The inside distance is at least 0 and the
        // outside one below it, so the divisor is not 0.
        const float share = Distance(inside, plane) / (Distance(inside, plane) - Distance(outside, plane));
        Vertex vertex = inside;
        MoveTowards(vertex.clip, outside.clip, share);
        MoveTowards(vertex.diffuse, outside.diffuse, share);
        MoveTowards(vertex.specular, outside.specular, share);
        MoveTowards(vertex.texture[0], outside.texture[0], share);
        MoveTowards(vertex.texture[1], outside.texture[1], share);
        MoveTowards(vertex.userDistances, outside.userDistances, share);
        Saturate(vertex.diffuse);
        Saturate(vertex.specular);
        // The division by w is not linear, so the screen position is projected again from the
        // mixed clip position instead of being mixed itself.
        const float rhw = vertex.screen[kW] = 1 / vertex.clip[kW];
        for (const Component c : {kX, kY, kZ}) {
            vertex.screen[c] = vertex.clip[c] * rhw * state_.viewportScale[c] + state_.viewportOffset[c];
        }
        return vertex;
    }

    // Keeps the vertices inside and adds one wherever an edge changes sides. A triangle with one
    // corner outside becomes four vertices, one with two outside stays at three, and one wholly
    // outside leaves nothing.
    Polygon Cut(const Polygon& polygon, int plane) const {
        Polygon kept;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const Vertex &from = polygon[i], &to = polygon[(i + 1) % polygon.size()];
            const bool fromInside = Distance(from, plane) >= 0;
            if (fromInside) kept.push_back(from);
            if (fromInside == (Distance(to, plane) >= 0)) continue;
            kept.push_back(fromInside ? Crossing(from, to, plane) : Crossing(to, from, plane));
        }
        return kept;
    }

    bool IsCulled(std::span<const Vertex> polygon) const {
        if (!(state_.cull & ve_cull::kEnable)) return false;
        return state_.cull & ve_cull::kCounterClockwise ? Area(polygon) < 0 : Area(polygon) > 0;
    }

    // Only the part in front of the viewer shows which way a triangle faces.
    void DrawTriangle(std::span<const Vertex> triangle) {
        std::span<const Vertex> visible = triangle;
        Polygon polygon;
        if (const std::uint32_t crossed = PlanesCrossed(triangle, state_.planes)) {
            polygon.assign(triangle.begin(), triangle.end());
            ForEachPlane(crossed, [&](int plane) { polygon = Cut(polygon, plane); });
            // The span is taken only after the last cut, because each cut replaces the vector that
            // it points into.
            visible = polygon;
        }
        if (visible.empty() || IsCulled(visible)) return;
        if (state_.form == Form::Filled) {
            for (std::size_t i = 2; i < visible.size(); ++i) Send(visible[0], visible[i - 1], visible[i]);
        } else if (state_.form == Form::Edges) {
            // The edges come from the uncut triangle, and DrawLine clips each by itself. Those of
            // the cut polygon would add lines along the clipping planes.
            for (std::size_t i = 0; i < triangle.size(); ++i)
                DrawLine(triangle[i], triangle[(i + 1) % triangle.size()]);
        } else {
            DrawPoints(triangle);
        }
    }

    void DrawLine(Vertex from, Vertex to) {
        bool visible = true;
        ForEachPlane(state_.planes, [&](int plane) {
            // Both sides are noted before an end moves, so at most one end is replaced for each
            // plane. With both ends outside the same plane, nothing of the line is left.
            const bool fromInside = Distance(from, plane) >= 0, toInside = Distance(to, plane) >= 0;
            if (fromInside && !toInside) to = Crossing(from, to, plane);
            if (toInside && !fromInside) from = Crossing(to, from, plane);
            visible &= fromInside || toInside;
        });
        if (visible) Send(from, to);
    }

    // The upper limit of 1 / w is left out: it is only what the application says of its near plane.
    bool IsInRanges(const Vector4& screen) const {
        const auto within = [&](Component c) {
            return screen[c] >= state_.minimum[c] && screen[c] <= state_.maximum[c];
        };
        return within(kX) && within(kY) && within(kZ) && screen[kW] >= state_.minimum[kW];
    }

    void DrawPoints(std::span<const Vertex> points) {
        if (state_.form != Form::Points) {
            Fault("the vertex program makes form %u of %zu vertices", static_cast<ULONG>(state_.form),
                  points.size());
        }
        for (const Vertex& point : points) {
            if (IsInRanges(point.screen) && !PlanesCrossed({&point, 1}, state_.planes)) Send(point);
        }
    }

    // The number of arguments sets the size of the array, and with it whether a point, a line or a
    // triangle is drawn.
    void Send(const auto&... vertices) { engine_.DrawPrimitive(std::array{ForSetup(vertices)...}); }

    const ClipState& state_;
    DrawingEngine& engine_;
};

}  // namespace

void ClipAndDraw(std::span<TransformedVertex> vertices, const ClipState& state, DrawingEngine& engine) {
    Clipper{state, engine}.Draw(vertices);
}

}  // namespace sim
