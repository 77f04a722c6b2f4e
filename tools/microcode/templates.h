// The templates from which the library's pieces are made. Each writes the piece that the name describes.
#pragma once

#include "tools/microcode/conventions.h"
#include "tools/microcode/name.h"

namespace microcode {

using Template = void(Assembler& a, const Name& name);

// transform.cpp: positions, normals and clip coordinates.
Template Positions, PositionsWithNormalsInWeights, PointPosition, Normals, NormalsOfAllVertices;
Template ClipCoordinates, LateClipCoordinates, UserClipDistances, EnterColourStage;

// colour.cpp: materials, the vertex loop and flat shading.
Template LoopHead, LoopCount, EndLightLoop, EndUnlitLoop, EndFlatLoop, EndShaderFogLoop;
Template Ambient, DiffuseSource, SpecularSource, Emissive, UnlitColours, SendColours, FlatColours;

// lights.cpp
Template DirectionalDiffuseLight, Light;

// fog.cpp
Template FogFromSpecular, ReadFogParameters, VertexFog, ScreenFog, ScreenFogInLoop;

// texture.cpp
Template GetCoordinates, CameraCoordinates, NormalCoordinates, ReflectionCoordinates, FirstPassCoordinates;
Template TransformCoordinates, WriteCoordinates, CopyCoordinates;

// points.cpp: sizes, and the colours that travel with them.
Template PointSize, FillPointSize, SplitFillPointData, UnpackColours, UnpackPointColours, UnpackFillColours;

// screen.cpp: vertices that arrive transformed.
Template ScreenPositions, ScreenVertices, ScreenPoint, ScreenFillSizes, ChooseFirstPassSet, FirstPassSet;

// shader.cpp: what follows a vertex shader, whether it ran on the host or on the engine.
Template HostShaderPositions, EngineShaderPositions, EngineShaderClipDistances, UnitPointSizes;

// hand_off.cpp
Template Nothing, Nops, EnterClipStage, DrawFilled, DrawEdges, DrawPoints, Trap, TrapWithLink;

// Steps that templates of several files share.
void AddPlanes(Assembler& a, ULONG planes);
void MeasureUserPlanes(Assembler& a, ULONG vertex, Operand planes, ULONG count);
void StartLoop(Assembler& a, ULONG vertices);
void CopyFirstColours(Assembler& a, ULONG vertices);
void FogFromScreen(Assembler& a, Vertex vertex, const Name& name);
void LoadFirstPassCoordinates(Assembler& a, Vertex vertex);
void FetchPointSize(Assembler& a, Operand size, Vertex vertex, bool perVertex);
void StorePointSize(Assembler& a, Vertex vertex, Operand size);
void MoveNormalOutOfWeights(Assembler& a, Vertex vertex);

// The pieces that the loops go back to.
namespace loop_head {
constexpr ULONG kLighting = 820;
constexpr ULONG kTwoSidedLighting = 823;
constexpr ULONG kColourCopy = 870;
constexpr ULONG kSummedColourCopy = 871;
constexpr ULONG kGeneric = 873;
}  // namespace loop_head

constexpr float kDepthScale = 65535.0f;

}  // namespace microcode
