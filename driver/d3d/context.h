// The driver's half of a Direct3D device. Besides what everybody needs it holds one sub-record for each
// owner, declared in that owner's header. It starts zero-filled and is plain data: the replay saves and
// restores it bytewise, so only a command that ends a replay may allocate or free what it points to.
#pragma once

#include <type_traits>

#include "core/command_stream.h"
#include "core/pdev.h"
#include "d3d/anti_alias.h"
#include "d3d/lights.h"
#include "d3d/palettes.h"
#include "d3d/register_images.h"
#include "d3d/render_states.h"
#include "d3d/render_target.h"
#include "d3d/shaders.h"
#include "d3d/state_blocks.h"
#include "d3d/texture_stages.h"
#include "d3d/transforms.h"
#include "d3d/vertex_state.h"
#include "host_vertex/sw_pipeline.h"
#include "vertex_engine/client.h"

// Which walk of the three-stage replay is under way.
enum class ReplayWalk { None, First, Second };

struct D3DContext {
    PDEV* pPDev;
    CommandStream* pCmdStream;  // the adapter's, which all its contexts share
    DWORD dwHandle;
    DD_DIRECTDRAW_GLOBAL* pDDGbl;
    DWORD dwPID;             // of the process that made it
    DWORD dwInterfaceLevel;  // of the runtime
    const DD_DIRECTDRAW_LOCAL* pDDLcl;
    SurfaceTable* pSurfaceTable;  // null once the DirectDraw local is gone
    HandleTable<PaletteRecord>* pPaletteTable;
    SoftPipeClient spClient;
    SoftPipeGlobal* pSoftPipeGlobal;  // the pipeline builder's instance, in the context that made it
    bool bAttached;                   // to the pipeline builder
    bool bMicrocodePoolOpen;

    bool bInScene;
    bool bSurfaceMissing;  // the target, the z buffer or a texture is bound without video memory
    bool bSwTnL;           // draws go through the software pipeline
    bool bRecheckSwTnL;    // the next scene capture applies its choice even if that is no change
    ReplayWalk replayWalk;
    DWORD dwImmEdgeFlags;  // of the fan being drawn

    RegisterImages hw;
    RenderStates rs;
    TextureStages stages;
    RenderTarget target;
    ContextAntiAlias antiAlias;
    VertexEngineState ve;
    LightState lights;
    Dx8ShaderState shaders;
    StateBlockTable stateBlocks;
    SoftwarePipeline sw;
    TransformState transforms;

    bool IsDirectX8() const { return dwInterfaceLevel >= kDirectX8Level; }
    const Settings3D& Settings() const { return pPDev->d3d.pBlock->settings; }
    D3DSurfaceRecord* FindSurface(DWORD dwSurface) const {
        return HandleTableLookup(pSurfaceTable, dwSurface);
    }
};
static_assert(std::is_trivially_copyable_v<D3DContext>);

DWORD APIENTRY ContextCreate(D3DNTHAL_CONTEXTCREATEDATA* pData);
DWORD APIENTRY ContextDestroy(D3DNTHAL_CONTEXTDESTROYDATA* pData);

// The contexts of all heads and boards; null until the first is made.
const HandleTable<D3DContext>* ContextTable();

inline D3DContext* FindContext(ULONG_PTR dwhContext) {
    return HandleTableLookup(ContextTable(), dwhContext);
}

// The handler of D3DRENDERSTATE_SCENECAPTURE.
void SetSceneCapture(D3DContext& ctx, bool bBegin);
