// TV output of video: the overlay's picture is also shown full-screen by the second CRTC.
#pragma once

struct PDEV;

// Whether the second CRTC has yet to take up the last buffer that it was pointed at.
bool IsTvFlipPending(PDEV& pdev);
