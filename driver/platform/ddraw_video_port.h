// The video port as the DirectDraw runtime shows it to a driver: the port's description and information,
// the records of its callbacks and the table in which the driver hands them over.
#pragma once

#include "platform/ddraw_callbacks.h"

// How the source is wired to the port.
struct DDVIDEOPORTCONNECT {
    DWORD dwSize;
    DWORD dwPortWidth;
    GUID guidTypeID;
    // DDVPCONNECT_ bits. In the reply to GetVideoPortConnectInfo they say what the port can do; in
    // DDVIDEOPORTDESC they say what has been chosen for it.
    DWORD dwFlags;
    ULONG_PTR dwReserved1;
};
ASSERT_SIZE(DDVIDEOPORTCONNECT, 32);

constexpr DWORD DDVPCONNECT_DOUBLECLOCK = 0x1;
constexpr DWORD DDVPCONNECT_INVERTPOLARITY = 0x4;
constexpr DWORD DDVPCONNECT_INTERLACED = 0x20;

// A value for guidTypeID. In this standard the sync codes travel within the data stream, so no
// separate sync lines are needed.
inline constexpr GUID DDVPTYPE_CCIR656 = {
    0xFCA326A0, 0xDA60, 0x11CF, {0x9B, 0x06, 0x00, 0xA0, 0xC9, 0x03, 0xA3, 0xB8}};

struct DDVIDEOPORTDESC {
    DWORD dwSize;
    DWORD dwFieldWidth;
    DWORD dwVBIWidth;
    // Lines of one field, not of the frame: an interlaced picture of 480 lines has 240 here.
    DWORD dwFieldHeight;
    // At 50 fields a second this is 1000000 / 50 = 20000.
    DWORD dwMicrosecondsPerField;
    DWORD dwMaxPixelsPerSecond;
    DWORD dwVideoPortID;
    DWORD dwReserved1;
    DDVIDEOPORTCONNECT VideoPortType;
    ULONG_PTR dwReserved2;
    ULONG_PTR dwReserved3;
};
ASSERT_SIZE(DDVIDEOPORTDESC, 72);

// DDVIDEOPORTINFO::dwVPFlags.
constexpr DWORD DDVP_AUTOFLIP = 0x1;
constexpr DWORD DDVP_INTERLEAVE = 0x8;
// Without this bit dwPrescaleWidth and dwPrescaleHeight carry no request.
constexpr DWORD DDVP_PRESCALE = 0x40;
// These bits are not those of DDVIDEOPORTCAPS: 0x80 is the even fields here but
// DDVPCAPS_SKIPODDFIELDS there, so a capability word cannot be used as a request.
constexpr DWORD DDVP_SKIPEVENFIELDS = 0x80;
constexpr DWORD DDVP_SKIPODDFIELDS = 0x100;
constexpr DWORD DDVP_VBICONVERT = 0x400;

struct DDVIDEOPORTINFO {
    DWORD dwSize;
    DWORD dwOriginX;
    DWORD dwOriginY;
    DWORD dwVPFlags;
    RECTL rCrop;
    DWORD dwPrescaleWidth;
    DWORD dwPrescaleHeight;
    DDPIXELFORMAT* lpddpfInputFormat;
    DDPIXELFORMAT* lpddpfVBIInputFormat;
    // Differs from the input format when DDVP_VBICONVERT asks the port to convert the data of the
    // blanking interval on its way to memory.
    DDPIXELFORMAT* lpddpfVBIOutputFormat;
    DWORD dwVBIHeight;
    ULONG_PTR dwReserved1;
    ULONG_PTR dwReserved2;
};
ASSERT_SIZE(DDVIDEOPORTINFO, 64);

struct DDVIDEOPORTBANDWIDTH {
    DWORD dwSize;
    // Says how to read the figures below: with DDVPBCAPS_DESTINATION they refer to the size of the
    // overlay on the screen.
    DWORD dwCaps;
    DWORD dwOverlay;
    DWORD dwColorkey;
    DWORD dwYInterpolate;
    DWORD dwYInterpAndColorkey;
    ULONG_PTR dwReserved1;
    ULONG_PTR dwReserved2;
};
ASSERT_SIZE(DDVIDEOPORTBANDWIDTH, 32);

constexpr DWORD DDVPBCAPS_DESTINATION = 0x2;
// Belongs in dwFlags of DD_GETVPORTBANDWIDTHDATA, whereas DDVPBCAPS_DESTINATION goes into dwCaps
// of the answer.
constexpr DWORD DDVPB_TYPE = 0x4;  // in the request: only the kind of answer is asked for

// A surface as a list of the runtime names it.
struct DD_SURFACE_INT {
    DD_SURFACE_LOCAL* lpLcl;
};

// The runtime's record of one port, handed to the callbacks that act on a port that exists. The
// description and the information are embedded, at offsets 4 and 76, so the sum is 4 + 72 + 64 + 7
// * 4 = 168.
struct DD_VIDEOPORT_LOCAL {
    DD_DIRECTDRAW_LOCAL* lpDD;
    DDVIDEOPORTDESC ddvpDesc;
    DDVIDEOPORTINFO ddvpInfo;
    // One step away from the surface itself, which is lpSurface->lpLcl.
    DD_SURFACE_INT* lpSurface;
    DD_SURFACE_INT* lpVBISurface;
    DWORD dwNumAutoflip;
    DWORD dwNumVBIAutoflip;
    ULONG_PTR dwReserved1;
    ULONG_PTR dwReserved2;
    ULONG_PTR dwReserved3;
};
ASSERT_SIZE(DD_VIDEOPORT_LOCAL, 168);

// The callbacks

struct DD_CANCREATEVPORTDATA {
    DD_DIRECTDRAW_LOCAL* lpDD;
    // No port record comes with this question, as the port does not exist yet; the driver judges
    // by the description alone.
    DDVIDEOPORTDESC* lpDDVideoPortDesc;
    HRESULT ddRVal;
    void* CanCreateVideoPort;
};
ASSERT_SIZE(DD_CANCREATEVPORTDATA, 16);

struct DD_CREATEVPORTDATA {
    DD_DIRECTDRAW_LOCAL* lpDD;
    DDVIDEOPORTDESC* lpDDVideoPortDesc;
    DD_VIDEOPORT_LOCAL* lpVideoPort;
    HRESULT ddRVal;
    void* CreateVideoPort;
};
ASSERT_SIZE(DD_CREATEVPORTDATA, 20);

struct DD_FLIPVPORTDATA {
    DD_DIRECTDRAW_LOCAL* lpDD;
    DD_VIDEOPORT_LOCAL* lpVideoPort;
    DD_SURFACE_LOCAL* lpSurfCurr;
    // The surface that is to receive the video next, in place of lpSurfCurr.
    DD_SURFACE_LOCAL* lpSurfTarg;
    HRESULT ddRVal;
    void* FlipVideoPort;
};
ASSERT_SIZE(DD_FLIPVPORTDATA, 24);

struct DD_GETVPORTBANDWIDTHDATA {
    DD_DIRECTDRAW_LOCAL* lpDD;
    DD_VIDEOPORT_LOCAL* lpVideoPort;
    DDPIXELFORMAT* lpddpfFormat;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwFlags;
    DDVIDEOPORTBANDWIDTH* lpBandwidth;
    HRESULT ddRVal;
    void* GetVideoPortBandwidth;
};
ASSERT_SIZE(DD_GETVPORTBANDWIDTHDATA, 36);

// Which formats are asked for.
constexpr DWORD DDVPFORMAT_VIDEO = 0x1;
constexpr DWORD DDVPFORMAT_VBI = 0x2;

struct DD_GETVPORTINPUTFORMATDATA {
    DD_DIRECTDRAW_LOCAL* lpDD;
    DD_VIDEOPORT_LOCAL* lpVideoPort;
    DWORD dwFlags;
    DDPIXELFORMAT* lpddpfFormat;  // null when only the count is asked for
    // Set by the driver in both rounds: the runtime first asks with a null lpddpfFormat, makes
    // room for this many entries and asks again. The pointer has to be tested before any format is
    // written.
    DWORD dwNumFormats;
    HRESULT ddRVal;
    void* GetVideoPortInputFormats;
};
ASSERT_SIZE(DD_GETVPORTINPUTFORMATDATA, 28);

struct DD_GETVPORTOUTPUTFORMATDATA {
    DD_DIRECTDRAW_LOCAL* lpDD;
    DD_VIDEOPORT_LOCAL* lpVideoPort;
    DWORD dwFlags;
    // The format coming in. The answer lists only what the port can write to memory from this one.
    DDPIXELFORMAT* lpddpfInputFormat;
    DDPIXELFORMAT* lpddpfOutputFormats;  // likewise
    DWORD dwNumFormats;
    HRESULT ddRVal;
    void* GetVideoPortOutputFormats;
};
ASSERT_SIZE(DD_GETVPORTOUTPUTFORMATDATA, 32);

struct DD_GETVPORTFIELDDATA {
    DD_DIRECTDRAW_LOCAL* lpDD;
    DD_VIDEOPORT_LOCAL* lpVideoPort;
    BOOL bField;  // true for the even field
    HRESULT ddRVal;
    void* GetVideoPortField;
};
ASSERT_SIZE(DD_GETVPORTFIELDDATA, 20);

struct DD_GETVPORTCONNECTDATA {
    DD_DIRECTDRAW_LOCAL* lpDD;
    // The port is named by number, since its connections are asked for before it is created.
    DWORD dwPortId;
    DDVIDEOPORTCONNECT* lpConnect;  // likewise
    DWORD dwNumEntries;
    HRESULT ddRVal;
    void* GetVideoPortConnectInfo;
};
ASSERT_SIZE(DD_GETVPORTCONNECTDATA, 24);

struct DD_DESTROYVPORTDATA {
    DD_DIRECTDRAW_LOCAL* lpDD;
    DD_VIDEOPORT_LOCAL* lpVideoPort;
    HRESULT ddRVal;
    void* DestroyVideoPort;
};
ASSERT_SIZE(DD_DESTROYVPORTDATA, 16);

struct DD_GETVPORTFLIPSTATUSDATA {
    DD_DIRECTDRAW_LOCAL* lpDD;
    // The address of the surface flipped away from. While that flip is still pending, ddRVal says
    // that the hardware is busy.
    FLATPTR fpSurface;
    HRESULT ddRVal;
    void* GetVideoPortFlipStatus;
};
ASSERT_SIZE(DD_GETVPORTFLIPSTATUSDATA, 16);

// DD_UPDATEVPORTDATA::dwFlags.
constexpr DWORD DDRAWI_VPORTSTART = 1;
constexpr DWORD DDRAWI_VPORTSTOP = 2;
// The three values are numbers, not bits: 3 is also 1 | 2, so a test with & would take an update
// for a start and for a stop. They have to be compared for equality.
constexpr DWORD DDRAWI_VPORTUPDATE = 3;

struct DD_UPDATEVPORTDATA {
    DD_DIRECTDRAW_LOCAL* lpDD;
    DD_VIDEOPORT_LOCAL* lpVideoPort;
    // An array of pointers, so that surface i is lplpDDSurface[i]->lpLcl. With automatic flipping
    // it has dwNumAutoflip entries; the array for the blanking interval has a count of its own.
    DD_SURFACE_INT** lplpDDSurface;
    DD_SURFACE_INT** lplpDDVBISurface;
    DDVIDEOPORTINFO* lpVideoInfo;
    DWORD dwFlags;
    DWORD dwNumAutoflip;
    DWORD dwNumVBIAutoflip;
    HRESULT ddRVal;
    void* UpdateVideoPort;
};
ASSERT_SIZE(DD_UPDATEVPORTDATA, 40);

constexpr DWORD DDVPEVENT_BEGIN = 1;

struct DD_WAITFORVPORTSYNCDATA {
    DD_DIRECTDRAW_LOCAL* lpDD;
    DD_VIDEOPORT_LOCAL* lpVideoPort;
    DWORD dwFlags;
    DWORD dwLine;
    DWORD dwTimeOut;  // in milliseconds
    HRESULT ddRVal;
    void* WaitForVideoPortSync;
};
ASSERT_SIZE(DD_WAITFORVPORTSYNCDATA, 28);

constexpr DWORD DDVPSQ_NOSIGNAL = 0x1;
constexpr DWORD DDVPSQ_SIGNALOK = 0x2;

struct DD_GETVPORTSIGNALDATA {
    DD_DIRECTDRAW_LOCAL* lpDD;
    DD_VIDEOPORT_LOCAL* lpVideoPort;
    DWORD dwStatus;
    // Tells whether the question could be answered. A missing signal is a good answer, reported as
    // DDVPSQ_NOSIGNAL in dwStatus.
    HRESULT ddRVal;
    void* GetVideoSignalStatus;
};
ASSERT_SIZE(DD_GETVPORTSIGNALDATA, 20);

// Which slots of DD_VIDEOPORTCALLBACKS are filled in.
constexpr DWORD DDHAL_VPORT32_CANCREATEVIDEOPORT = 0x1;
constexpr DWORD DDHAL_VPORT32_CREATEVIDEOPORT = 0x2;
constexpr DWORD DDHAL_VPORT32_FLIP = 0x4;
constexpr DWORD DDHAL_VPORT32_GETBANDWIDTH = 0x8;
constexpr DWORD DDHAL_VPORT32_GETINPUTFORMATS = 0x10;
constexpr DWORD DDHAL_VPORT32_GETOUTPUTFORMATS = 0x20;
// Bit n stands for the slot at offset 8 + 4n. This is bit 7, hence 8 + 28 = 36, the offset checked
// for GetVideoPortField below; 0x40 is passed over because slot 6 is reserved.
constexpr DWORD DDHAL_VPORT32_GETFIELD = 0x80;
constexpr DWORD DDHAL_VPORT32_GETCONNECT = 0x200;
constexpr DWORD DDHAL_VPORT32_DESTROY = 0x400;
constexpr DWORD DDHAL_VPORT32_GETFLIPSTATUS = 0x800;
constexpr DWORD DDHAL_VPORT32_UPDATE = 0x1000;
constexpr DWORD DDHAL_VPORT32_WAITFORSYNC = 0x2000;
constexpr DWORD DDHAL_VPORT32_GETSIGNALSTATUS = 0x4000;

// GUID_VideoPortCallbacks
struct DD_VIDEOPORTCALLBACKS {
    DWORD dwSize;
    DWORD dwFlags;
    DdCallback<DD_CANCREATEVPORTDATA> CanCreateVideoPort;
    DdCallback<DD_CREATEVPORTDATA> CreateVideoPort;
    DdCallback<DD_FLIPVPORTDATA> FlipVideoPort;
    DdCallback<DD_GETVPORTBANDWIDTHDATA> GetVideoPortBandwidth;
    DdCallback<DD_GETVPORTINPUTFORMATDATA> GetVideoPortInputFormats;
    DdCallback<DD_GETVPORTOUTPUTFORMATDATA> GetVideoPortOutputFormats;
    // Keeps slot 6 occupied. If it went, each later callback would sit under its neighbour's bit.
    void* lpReserved1;
    DdCallback<DD_GETVPORTFIELDDATA> GetVideoPortField;
    void* GetVideoPortLine;
    DdCallback<DD_GETVPORTCONNECTDATA> GetVideoPortConnectInfo;
    DdCallback<DD_DESTROYVPORTDATA> DestroyVideoPort;
    DdCallback<DD_GETVPORTFLIPSTATUSDATA> GetVideoPortFlipStatus;
    DdCallback<DD_UPDATEVPORTDATA> UpdateVideoPort;
    DdCallback<DD_WAITFORVPORTSYNCDATA> WaitForVideoPortSync;
    DdCallback<DD_GETVPORTSIGNALDATA> GetVideoSignalStatus;
    void* ColorControl;
};
// Two header words and 16 slots: 8 + 16 * 4 = 72.
ASSERT_SIZE(DD_VIDEOPORTCALLBACKS, 72);
ASSERT_OFFSET(DD_VIDEOPORTCALLBACKS, GetVideoPortField, 36);
ASSERT_OFFSET(DD_VIDEOPORTCALLBACKS, ColorControl, 68);
