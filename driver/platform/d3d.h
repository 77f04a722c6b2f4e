// The calls that the Direct3D runtime makes into a driver, and the tables in which it finds them.
#pragma once

#include "platform/d3d_commands.h"
#include "platform/d3d_states.h"
#include "platform/ddraw_callbacks.h"

// On entry dwhContext is the runtime's interface level.
struct D3DNTHAL_CONTEXTCREATEDATA {
    DD_DIRECTDRAW_LOCAL* lpDDLcl;
    DD_SURFACE_LOCAL* lpDDSLcl;
    DD_SURFACE_LOCAL* lpDDSZLcl;
    DWORD dwPID;
    // In and out: the driver replaces the interface level with its own context handle, which the
    // runtime passes back in later calls.
    ULONG_PTR dwhContext;
    HRESULT ddrval;
};
// Six 4-byte fields make 24, so the check holds only where pointers have 32 bits.
ASSERT_SIZE(D3DNTHAL_CONTEXTCREATEDATA, 24);

constexpr DWORD kDirectX7Level = 3;
constexpr DWORD kDirectX8Level = 4;

struct D3DNTHAL_CONTEXTDESTROYDATA {
    ULONG_PTR dwhContext;
    HRESULT ddrval;
};
ASSERT_SIZE(D3DNTHAL_CONTEXTDESTROYDATA, 8);

struct D3DHAL_VALIDATETEXTURESTAGESTATEDATA {
    ULONG_PTR dwhContext;
    DWORD dwFlags;
    ULONG_PTR dwReserved;
    DWORD dwNumPasses;
    HRESULT ddrval;
};
ASSERT_SIZE(D3DHAL_VALIDATETEXTURESTAGESTATEDATA, 20);

constexpr DWORD D3DHALDP2_USERMEMVERTICES = 0x1;
constexpr DWORD D3DHALDP2_EXECUTEBUFFER = 0x2;

struct D3DNTHAL_DRAWPRIMITIVES2DATA {
    ULONG_PTR dwhContext;
    DWORD dwFlags;
    DWORD dwVertexType;
    DD_SURFACE_LOCAL* lpDDCommands;
    DWORD dwCommandOffset;
    DWORD dwCommandLength;
    // One slot with two meanings: test D3DHALDP2_USERMEMVERTICES in dwFlags before reading it, or
    // a plain memory pointer would be taken for a surface.
    union {
        DD_SURFACE_LOCAL* lpDDVertex;
        void* lpVertices;  // with D3DHALDP2_USERMEMVERTICES
    };
    DWORD dwVertexOffset;
    DWORD dwVertexLength;  // in vertices
    DWORD dwReqVertexBufSize;
    DWORD dwReqCommandBufSize;
    DWORD* lpdwRStates;
    HRESULT ddrval;
    // Set by the driver on failure: the offset in the command buffer of the command it stopped at.
    DWORD dwErrorOffset;
};
ASSERT_SIZE(D3DNTHAL_DRAWPRIMITIVES2DATA, 56);

// The runtime's own routine for commands that the driver does not know.
using PFND3DPARSEUNKNOWNCOMMAND = HRESULT(APIENTRY*)(void* pvCommand, void** ppvNextCommand);

struct D3DHAL_CALLBACKS {
    DWORD dwSize;
    DdCallback<D3DNTHAL_CONTEXTCREATEDATA> ContextCreate;
    DdCallback<D3DNTHAL_CONTEXTDESTROYDATA> ContextDestroy;
    void* apvObsolete[32];
};
// The obsolete slots must stay in place: 4 + 2 * 4 + 32 * 4 = 140.
ASSERT_SIZE(D3DHAL_CALLBACKS, 140);

constexpr DWORD D3DHAL2_CB32_SETRENDERTARGET = 0x1;

struct D3DHAL_CALLBACKS2 {
    DWORD dwSize;
    // Tells the runtime which entries are filled in; a callback whose bit is missing is not
    // called.
    DWORD dwFlags;
    DdCallback<void> SetRenderTarget;
    void* apvObsolete[4];
};
ASSERT_SIZE(D3DHAL_CALLBACKS2, 28);

constexpr DWORD D3DHAL3_CB32_VALIDATETEXTURESTAGESTATE = 0x4;
constexpr DWORD D3DHAL3_CB32_DRAWPRIMITIVES2 = 0x8;

struct D3DHAL_CALLBACKS3 {
    DWORD dwSize;
    // Each bit vouches for one entry, so DrawPrimitives2 needs 0x8 set here as well as its
    // pointer.
    DWORD dwFlags;
    DdCallback<void> Clear2;
    void* lpvReserved;
    DdCallback<D3DHAL_VALIDATETEXTURESTAGESTATEDATA> ValidateTextureStageState;
    DdCallback<D3DNTHAL_DRAWPRIMITIVES2DATA> DrawPrimitives2;
};
ASSERT_SIZE(D3DHAL_CALLBACKS3, 24);
