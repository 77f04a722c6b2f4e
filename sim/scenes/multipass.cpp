// Three texture stages, which the chip's two units draw in two passes: three mosaic panels stand on the
// grassland, each an 8-bit palettised mosaic lit by the sun, under a light map of its own spot, with grain
// that the third stage adds to the result of the first two. Each panel has its own palette.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "sim/scenes/scene3d.h"

namespace sim {
namespace {

using namespace scene3d;

constexpr Point kTowardsSun{-0.4f, 0.8f, -0.6f};

constexpr int kMosaicSize = 64, kTileSize = 8, kColours = 8;
constexpr int kLightSize = 32, kGrainSize = 64;

// The mosaic's index of each texel: tiles of a colour each, with a line of grout between them.
BYTE MosaicIndex(int x, int y) {
    if (x % kTileSize == 0 || y % kTileSize == 0) return 0;
    const int tile = (x / kTileSize) * 5 + (y / kTileSize) * 3 + (x / kTileSize) * (y / kTileSize);
    return 1 + tile % (kColours - 1);
}

// Grout, then the seven colours of each panel, as PALETTEENTRY words: red in the low byte.
constexpr DWORD Entry(D3DCOLOR color) {
    return (color >> 16 & 0xFF) | (color & 0xFF00) | (color & 0xFF) << 16;
}

using Palette = std::vector<DWORD>;

Palette PaletteOf(const D3DCOLOR (&colours)[kColours - 1]) {
    Palette palette{Entry(0xFF585048)};
    for (const D3DCOLOR colour : colours) palette.push_back(Entry(colour));
    return palette;
}

const Palette kPalettes[] = {
    PaletteOf({0xFFD03020, 0xFFE07030, 0xFFF0B040, 0xFFC02050, 0xFFF0D080, 0xFF902010, 0xFFE09060}),
    PaletteOf({0xFF2050C0, 0xFF3090E0, 0xFF60C0F0, 0xFF203080, 0xFFA0D0F0, 0xFF4060A0, 0xFF1070B0}),
    PaletteOf({0xFF30A040, 0xFF80C030, 0xFFD0E060, 0xFF207030, 0xFF60D090, 0xFFB0D040, 0xFF408020}),
};

// Bright in the middle, falling off towards the edges.
Pixel LightAt(int x, int y, int size) {
    const float dx = (x + 0.5f) / size - 0.5f, dy = (y + 0.5f) / size - 0.45f;
    const float falloff = std::max(0.0f, 1 - 2.4f * (dx * dx + dy * dy) * 2);
    const int level = 0x50 + static_cast<int>(0xAF * falloff);
    return 0xFF000000 | level << 16 | level << 8 | level;
}

// Grey around the middle, with lighter and darker specks: the third stage adds it less a half.
Pixel GrainAt(int x, int y, int /*size*/) {
    const int hash = (x * 73 + y * 151 + x * y * 7) % 97;
    const int level = hash < 10 ? 0x50 : hash > 88 ? 0xB0 : 0x78 + hash % 16;
    return 0xFF000000 | level << 16 | level << 8 | level;
}

// A panel upright at z, facing the camera, with the whole of each texture.
Mesh Panel(float centreX, float z) {
    constexpr float kHalfWidth = 2.1f, kBottom = 0.9f, kTop = 5.1f;
    Mesh mesh;
    for (int row = 0; row <= 1; ++row) {
        for (int column = 0; column <= 1; ++column) {
            mesh.vertices.push_back({{centreX + (column ? kHalfWidth : -kHalfWidth), row ? kBottom : kTop, z},
                                     Normalized({0, 0.2f, -1}),
                                     static_cast<float>(column),
                                     static_cast<float>(row)});
        }
    }
    mesh.AddGrid(1, 1);
    return mesh;
}

Commands ThreeStages(const SurfaceChain& mosaic, const SurfaceChain& light, const SurfaceChain& grain) {
    Commands commands;
    commands.Material(Matte(Rgba(1, 1, 1)))
        .State(D3DRENDERSTATE_AMBIENT, 0xFF606060)
        .State(D3DRENDERSTATE_DITHERENABLE, FALSE)
        .Texture(0, *mosaic)
        .ColorOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE)
        .AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE)
        .Texture(1, *light)
        .ColorOp(1, D3DTOP_MODULATE2X)
        .AlphaOp(1, D3DTOP_SELECTARG2)
        .Texture(2, *grain)
        .ColorOp(2, D3DTOP_ADDSIGNED)
        .AlphaOp(2, D3DTOP_SELECTARG2);
    for (int stage = 0; stage < 3; ++stage) {
        commands.StageState(stage, D3DTSS_TEXCOORDINDEX, 0)
            .StageState(stage, D3DTSS_MAGFILTER, D3DTFG_LINEAR)
            .StageState(stage, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    }
    return commands;
}

}  // namespace

Monitors PlayMultipass(Machine& machine, Driver& driver) {
    Stage stage{machine, driver, kScreen, Pipeline::VertexEngine};
    Direct3D& direct3d = stage.Direct3D();

    const SurfaceChain mosaic = direct3d.CreateTexture({kMosaicSize, kMosaicSize}, format::kPalette8);
    Expect(static_cast<bool>(mosaic), "create the palettised texture");
    Bitmap indices = mosaic->Read();
    for (int y = 0; y < kMosaicSize; ++y)
        for (int x = 0; x < kMosaicSize; ++x) indices.Set(x, y, MosaicIndex(x, y));
    mosaic->Write(indices);
    const SurfaceChain light = direct3d.CreateTexture({kLightSize, kLightSize});
    PaintLevels(light, kLightSize, LightAt, false);
    const SurfaceChain grain = direct3d.CreateTexture({kGrainSize, kGrainSize});
    PaintLevels(grain, kGrainSize, GrainAt, false);

    const GrassLand land{direct3d};
    Painter painter{direct3d, stage.Screen(), stage.Depth()};
    painter.Send(land.Draw(kScreen, kDaySky, kNear, kFar, Normalized(kTowardsSun)));
    painter.Send(ThreeStages(mosaic, light, grain));

    constexpr float kPanelX[] = {-4.8f, 0, 4.8f};
    constexpr DWORD kFirstPalette = 1;
    for (int i = 0; i < 3; ++i) {
        const DWORD palette = kFirstPalette + i;
        painter.Send(Commands{}.SetPalette(palette, *mosaic).UpdatePalette(palette, 0, kPalettes[i]));
        painter.DrawMesh({}, Panel(kPanelX[i], -11 + 1.5f * std::abs(i - 1)));
    }
    painter.Send(Commands{}.EndScene());
    return Photograph(machine);
}

}  // namespace sim
