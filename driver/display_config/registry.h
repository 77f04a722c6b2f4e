// The registry, which a display driver can reach only through its miniport. Nothing has a stored default:
// a DWORD that is absent or cannot be read is 0. Names too long for a request are cut.
#pragma once

#include "platform/miniport_registry.h"

struct PDEV;

// These four need a PDEV that is bound to its head.
ULONG RegReadDword(const PDEV& pdev, const WCHAR* pwszName);
RegStatus RegWriteDword(const PDEV& pdev, const WCHAR* pwszName, ULONG ulValue);
ULONG RegReadHeadDword(const PDEV& pdev, const WCHAR* pwszName, ULONG iHead);
RegStatus RegWriteHeadDword(const PDEV& pdev, const WCHAR* pwszName, ULONG iHead, ULONG ulValue);

// A write that the miniport received but did not carry out is Refused; a read reports that as Failed.
enum class RegResult : ULONG { Done = 0, Failed = 1, Refused = 2 };

// Where a block of up to kRegBlockCapacity bytes is kept. A null name is an empty one.
struct RegBlockName {
    RegScope scope;
    const char* pszKey;
    const char* pszValue;
    RegKind kind = RegKind::Binary;
};

// A read copies as many bytes as are stored, up to `cjWanted`, and none when it fails.
RegResult RegReadBlock(HANDLE hDriver, const RegBlockName& name, ULONG cjWanted, void* pvData);
RegResult RegWriteBlock(HANDLE hDriver, const RegBlockName& name, ULONG cjData, const void* pvData);

inline RegResult ReadMiniportRegistryValue(HANDLE hDriver, const char* pszKey, const char* pszValue,
                                           ULONG cjWanted, void* pvData) {
    return RegReadBlock(hDriver, {RegScope::Driver, pszKey, pszValue}, cjWanted, pvData);
}

inline RegResult WriteMiniportRegistryValue(HANDLE hDriver, const char* pszKey, const char* pszValue,
                                            ULONG cjData, const void* pvData) {
    const RegResult result = RegWriteBlock(hDriver, {RegScope::Driver, pszKey, pszValue}, cjData, pvData);
    return result == RegResult::Done ? RegResult::Done : RegResult::Failed;
}
