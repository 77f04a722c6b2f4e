// The mirror record that the miniport proposes for a layout that is shown by copying.
#pragma once

#include "platform/miniport_heads.h"

namespace sim {

// What the CRTC that shows a mirrored layout scans out: a desktop of table indices is shown through its
// conversion to 16 bits a pixel.
HeadLayout MirrorViewLayout(const HeadLayout& layout);

// `desktop` is what the head draws in, `view` what the copies of it are to look like.
MirrorRecord ProposeMirror(int head, const HeadLayout& desktop, const HeadLayout& view);

}  // namespace sim
