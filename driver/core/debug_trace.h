// Diagnostics of the 3-D code. A display driver has nowhere to write them, so they are dropped; the
// compiler still checks each format against its arguments.
#pragma once

[[gnu::format(printf, 1, 2)]] inline void DebugTrace(const char*, ...) {}
