// Bit-block transfers: the front end, which picks the quickest routine that can draw a call.
#pragma once

// Takes the fast handlers out of the table of raster operations, for good: the older chips cannot use them.
void ResetRopTable();
