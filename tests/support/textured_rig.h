// A Direct3D rig with two textured stages, which draws points from the states of fixed_function.h and
// judges the vertices that reach the setup engine against the double-precision reference.
//
//     TexturedRig rig{{.pipeline = Pipeline::VertexEngine}};
//     const std::vector<HwVertex> out = rig.DrawPoints(state, in);
//     ExpectVertex(out[0], state, reference::Evaluate(state, in[0]));
#pragma once

#include <vector>

#include "chip/hw_vertex.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/fixed_function.h"

class TexturedRig : public D3DRig {
public:
    explicit TexturedRig(const D3DRigConfig& config = {}, SIZEL firstSize = {4, 4});

    // A fresh device, with the same textures.
    void Renew();

    // The one vertex of each point that reaches the setup engine, after every state of `state`.
    std::vector<HwVertex> DrawPoints(const reference::State& state, const std::vector<reference::Vertex>& in);

    // After only the commands given.
    std::vector<HwVertex> DrawPoints(const sim::Commands& commands, DWORD format,
                                     const std::vector<reference::Vertex>& in);

    // The vertices of each primitive that reaches the setup engine, for commands that draw.
    std::vector<std::vector<HwVertex>> Primitives(const sim::Commands& draw, const sim::Vertices& vertices);

private:
    void BindTextures();

    sim::SurfaceChain first_;
    sim::SurfaceChain second_;
};

// Within a step of a byte for colours.
void ExpectChannels(D3DCOLOR actual, const reference::Vector& expected, const char* what);

// Position, colours unless borderline, the first two units' coordinates and the point size. Depth is in
// steps of the depth buffer.
void ExpectVertex(const HwVertex& actual, const reference::State& state, const reference::Result& expected,
                  double depthTolerance = 0.5);
