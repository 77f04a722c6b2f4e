// The miniport's I/O controls for the video port: it starts and stops the capture, and keeps the settings
// that its own autoflip service needs.
#pragma once

#include "platform/io_control.h"
#include "platform/types.h"

enum class VideoPortSwitch : ULONG { Start = 1, Stop = 2 };

// What creation sends, with no rectangles and nothing of an information block.
constexpr ULONG kVideoPortCreationMode = 1;
constexpr ULONG kVideoPortCreationCount = 4;

struct VideoPortSettings {
    ULONG ulMode;
    ULONG ulCount;
    RECTL rclA;
    RECTL rclAAgain;  // a second copy of the first rectangle
    RECTL rclB;
    ULONG aulZero[5];
    ULONG ulReserved19;
    ULONG ulInfo20;  // from an information block, as are the eight below
    ULONG ulReserved21;
    ULONG aulInfo[8];
};
ASSERT_SIZE(VideoPortSettings, 120);
ASSERT_OFFSET(VideoPortSettings, rclB, 40);
ASSERT_OFFSET(VideoPortSettings, ulInfo20, 80);
ASSERT_OFFSET(VideoPortSettings, aulInfo, 88);

namespace ioctl {

using SwitchVideoPort = IoControl<0x232068, VideoPortSwitch, NoBuffer>;
using ConfigureVideoPort = IoControl<0x23206C, VideoPortSettings, NoBuffer>;

ASSERT_BUFFERS(SwitchVideoPort, 4, 0);
ASSERT_BUFFERS(ConfigureVideoPort, 120, 0);

}  // namespace ioctl
