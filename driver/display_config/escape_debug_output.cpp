// The private requests that keep the debug-output settings in the registry for the tools.

#include <algorithm>
#include <cstring>

#include "display_config/debug_settings.h"
#include "display_config/private_escape.h"

namespace {

constexpr ULONG kFileListOffset = 7 * sizeof(ULONG);

// Words 3 to 6 are the options, level, modules and file-list switch; the file list follows from byte 28.
// A list that does not end within the settings' room is refused.
void WriteSettings(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    const BYTE* pjFiles = request.Bytes(kFileListOffset);
    const BYTE* pjEnd = pjFiles + kDebugFileListSize;
    const BYTE* pjTerminator = std::find(pjFiles, pjEnd, 0);
    if (pjTerminator == pjEnd) return;
    DebugSettings settings{};
    settings.flOptions = request[3];
    settings.ulLevel = request[4];
    settings.flModules = request[5];
    settings.bInvertFileList = request[6];
    std::copy(pjFiles, pjTerminator, settings.szFiles);
    WriteDebugSettings(pdev, settings);
    StoreDebugSettings(settings);
    reply[0] = 1;
}

void ReadSettings(PDEV& pdev, const EscRequest&, EscReply& reply) {
    constexpr ULONG kReplyFileListOffset = 4 * sizeof(ULONG);
    DebugSettings settings;
    ReadDebugSettings(pdev, settings);
    StoreDebugSettings(settings);
    reply[0] = settings.flOptions;
    reply[1] = settings.ulLevel;
    reply[2] = settings.flModules;
    reply[3] = settings.bInvertFileList;
    std::memcpy(reply.Bytes(kReplyFileListOffset), settings.szFiles, sizeof settings.szFiles);
}

constexpr EscCodeRow kDebugCodes[] = {
    {0x50000002, WriteSettings},
    {0x50000003, ReadSettings},
};

}  // namespace

std::span<const EscCodeRow> EscDebugCodes() {
    return kDebugCodes;
}
