// Full-scene anti-aliasing: the same pinwheel of slender wedges and thin lines twice side by side. The left
// one is drawn straight into the screen and shows its stairs; the right one is drawn again through the larger
// buffer, which the end of the scene filters down into the right half of the screen.
#include <cmath>
#include <vector>

#include "sim/scenes/scene3d.h"

namespace sim {
namespace {

using namespace scene3d;

constexpr D3DCOLOR kNight = 0xFF101828;
constexpr int kWedges = 12;
constexpr float kRadius = 140;

// D3DFVF_TLVERTEX.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};

ScreenVertex At(float x, float y, D3DCOLOR color) {
    return {x, y, 0.5f, 1, color, 0xFF000000, 0, 0};
}

constexpr D3DCOLOR kWedgeColors[] = {0xFFF04030, 0xFFF0C030, 0xFF40D060, 0xFF30A0F0};

// Each wedge is a long thin triangle out from the middle, turned a little further than the last.
std::vector<ScreenVertex> Wedges(float centreX, float centreY) {
    std::vector<ScreenVertex> vertices;
    for (int wedge = 0; wedge < kWedges; ++wedge) {
        const float angle = 2 * kPi * wedge / kWedges + 0.13f;
        const float spread = 0.16f;
        const D3DCOLOR color = kWedgeColors[wedge % std::size(kWedgeColors)];
        const float inner = 0.12f * kRadius;
        vertices.push_back(At(centreX + inner * std::cos(angle), centreY + inner * std::sin(angle), color));
        vertices.push_back(At(centreX + kRadius * std::cos(angle - spread),
                              centreY + kRadius * std::sin(angle - spread), color));
        vertices.push_back(At(centreX + kRadius * std::cos(angle + spread),
                              centreY + kRadius * std::sin(angle + spread), color));
    }
    return vertices;
}

// Spokes between the wedges, one pixel wide, at as many slopes.
std::vector<ScreenVertex> Spokes(float centreX, float centreY) {
    std::vector<ScreenVertex> vertices;
    for (int spoke = 0; spoke < kWedges; ++spoke) {
        const float angle = 2 * kPi * (spoke + 0.5f) / kWedges + 0.13f;
        vertices.push_back(At(centreX, centreY, 0xFFFFFFFF));
        vertices.push_back(At(centreX + 1.1f * kRadius * std::cos(angle),
                              centreY + 1.1f * kRadius * std::sin(angle), 0xFFFFFFFF));
    }
    return vertices;
}

void DrawPinwheels(Painter& painter, const RECTL& area) {
    painter.Send(Commands{}.Viewport(area).BeginScene().Clear({.color = kNight}, {area}));
    for (const float centreX : {kScreen.cx / 4.0f, 3 * kScreen.cx / 4.0f}) {
        const std::vector<ScreenVertex> wedges = Wedges(centreX, kScreen.cy / 2.0f);
        const std::vector<ScreenVertex> spokes = Spokes(centreX, kScreen.cy / 2.0f);
        painter.Send(Commands{}.Draw(D3DPT_TRIANGLELIST, kWedges), {D3DFVF_TLVERTEX, wedges});
        painter.Send(Commands{}.Draw(D3DPT_LINELIST, kWedges), {D3DFVF_TLVERTEX, spokes});
    }
    painter.Send(Commands{}.EndScene());
}

}  // namespace

Monitors PlayAntiAlias(Machine& machine, Driver& driver) {
    machine.miniport.Registry().dwords[u"AntiAlias"] = 3;  // 2 by 2
    Stage stage{machine, driver, kScreen, Pipeline::VertexEngine};
    Painter painter{stage.Direct3D(), stage.Screen(), stage.Depth()};
    painter.Send(Commands{}
                     .State(D3DRENDERSTATE_LIGHTING, FALSE)
                     .State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)
                     .State(D3DRENDERSTATE_ZENABLE, FALSE));

    DrawPinwheels(painter, {0, 0, kScreen.cx, kScreen.cy});
    painter.Send(Commands{}.State(D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_SORTINDEPENDENT));
    DrawPinwheels(painter, {kScreen.cx / 2, 0, kScreen.cx, kScreen.cy});
    return Photograph(machine);
}

}  // namespace sim
