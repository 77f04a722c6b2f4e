#include "directdraw/tv_out.h"

// TODO: ask TvOutGetFlipStatus about any surface, once frames are flipped to the TV.
bool IsTvFlipPending(PDEV&) {
    return false;
}
