// The packets that tell the vertex engine where its programs are. Each routine gives the number of dwords
// that it wrote.
#pragma once

#include "vertex_engine/caches.h"
#include "vertex_engine/resident_programs.h"

ULONG WriteStartupWords(ULONG* pulWords, const ResidentAddresses& resident, bool bFirstInSystem);

// Everything that a draw in this state needs besides the constants.
ULONG WriteSetupWords(ULONG* pulWords, const ResidentAddresses& resident, const ProgramLayout& layout,
                      const StateKey& key);
