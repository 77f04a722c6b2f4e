// The I/O controls through which the miniport reads and writes the registry for the driver.
// Names end with a zero, and every unused byte of a request is zero.
#pragma once

#include "platform/io_control.h"

constexpr ULONG kRegValueNameLength = 64;
constexpr ULONG kRegKeyNameLength = 128;
constexpr ULONG kRegBlockCapacity = 1024;

// A miniport may answer with other values too.
enum class RegStatus : LONG { Success = 0, Failed = -1, NotFound = -2, Refused = -3 };

enum class RegKind : ULONG { Text = 1, Binary = 2 };
enum class RegScope : ULONG { Driver = 4, Debug = 5, FirstMonitor = 6, SecondMonitor = 7 };

struct RegDwordRead {
    WCHAR awcName[kRegValueNameLength];
};

struct RegDwordWrite {
    WCHAR awcName[kRegValueNameLength];
    ULONG ulValue;
};

struct RegHeadDwordRead {
    WCHAR awcName[kRegValueNameLength];
    ULONG iHead;
};

struct RegHeadDwordWrite {
    WCHAR awcName[kRegValueNameLength];
    ULONG iHead;
    ULONG ulValue;
};
ASSERT_OFFSET(RegDwordWrite, ulValue, 128);
ASSERT_OFFSET(RegHeadDwordRead, iHead, 128);
ASSERT_OFFSET(RegHeadDwordWrite, iHead, 128);
ASSERT_OFFSET(RegHeadDwordWrite, ulValue, 132);

// An absent value leaves ulValue as the caller set it.
struct RegDwordReply {
    ULONG ulValue;
    RegStatus status;
};

// Which block a request is about.
struct RegBlockRequest {
    WCHAR awcName[kRegValueNameLength];
    WCHAR awcKey[kRegKeyNameLength];
    RegKind kind;
    RegScope scope;
};
ASSERT_OFFSET(RegBlockRequest, awcKey, 128);
ASSERT_OFFSET(RegBlockRequest, kind, 384);
ASSERT_OFFSET(RegBlockRequest, scope, 388);

struct RegBlockData {
    BYTE aj[kRegBlockCapacity];
    ULONG cj;
};

struct RegBlockRead {
    RegBlockRequest block;
    ULONG cjWanted;
};

struct RegBlockWrite {
    RegBlockRequest block;
    RegBlockData data;
};

struct RegBlockReply {
    RegBlockData data;
    RegStatus status;
};
ASSERT_OFFSET(RegBlockRead, cjWanted, 392);
ASSERT_OFFSET(RegBlockWrite, data, 392);
ASSERT_OFFSET(RegBlockWrite, data.cj, 1416);
ASSERT_OFFSET(RegBlockReply, data.cj, 1024);
ASSERT_OFFSET(RegBlockReply, status, 1028);

namespace ioctl {

using RegWriteBlock = IoControl<0x232134, RegBlockWrite, RegStatus>;
using RegReadBlock = IoControl<0x232138, RegBlockRead, RegBlockReply>;
using RegReadDword = IoControl<0x232140, RegDwordRead, RegDwordReply>;
using RegWriteDword = IoControl<0x232144, RegDwordWrite, RegStatus>;
using RegReadHeadDword = IoControl<0x232160, RegHeadDwordRead, RegDwordReply>;
using RegWriteHeadDword = IoControl<0x232164, RegHeadDwordWrite, RegStatus>;

ASSERT_BUFFERS(RegWriteBlock, 1420, 4);
ASSERT_BUFFERS(RegReadBlock, 396, 1032);
ASSERT_BUFFERS(RegReadDword, 128, 8);
ASSERT_BUFFERS(RegWriteDword, 132, 4);
ASSERT_BUFFERS(RegReadHeadDword, 132, 8);
ASSERT_BUFFERS(RegWriteHeadDword, 136, 4);

}  // namespace ioctl
