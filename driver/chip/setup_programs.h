// The setup engine's fixed programs: which there are, and where each lies in their block of data.
// The generator fills them with words that only say which program they are.
#pragma once

#include "platform/integers.h"

enum class SetupFamily : ULONG {
    Shader,           // S
    Line,             // B: one program, in slots 0 and 1
    General,          // A: points
    OneTexture,       // C1: triangles
    TwoTextures,      // C2
    TwoTexturesLate,  // C3
};

constexpr ULONG kSetupFamilies = 6;
constexpr ULONG kSetupSlots = 16;

struct SetupProgramPlace {
    SetupFamily family;
    ULONG iSlot;
    ULONG ulOffset;
    ULONG cjSize;
};

// In the order in which they are loaded.
constexpr SetupProgramPlace kSetupProgramPlaces[] = {
    {SetupFamily::Shader, 0, 0x0000, 112},           {SetupFamily::Line, 0, 0x1678, 496},
    {SetupFamily::General, 1, 0x01D0, 368},          {SetupFamily::General, 2, 0x0340, 392},
    {SetupFamily::General, 6, 0x04C8, 432},          {SetupFamily::General, 7, 0x0678, 424},
    {SetupFamily::General, 9, 0x0820, 808},          {SetupFamily::General, 10, 0x0B48, 840},
    {SetupFamily::General, 14, 0x0E90, 1024},        {SetupFamily::General, 15, 0x1290, 1000},
    {SetupFamily::OneTexture, 1, 0x1DE8, 840},       {SetupFamily::OneTexture, 3, 0x2B80, 952},
    {SetupFamily::OneTexture, 5, 0x2480, 880},       {SetupFamily::OneTexture, 7, 0x32F0, 984},
    {SetupFamily::OneTexture, 9, 0x3B38, 1168},      {SetupFamily::OneTexture, 11, 0x4DF0, 1280},
    {SetupFamily::OneTexture, 13, 0x4460, 1208},     {SetupFamily::OneTexture, 15, 0x57F0, 1312},
    {SetupFamily::TwoTextures, 1, 0x75D8, 1112},     {SetupFamily::TwoTextures, 3, 0x87B0, 1224},
    {SetupFamily::TwoTextures, 5, 0x7E90, 1152},     {SetupFamily::TwoTextures, 7, 0x9140, 1256},
    {SetupFamily::TwoTextures, 9, 0x9CC8, 1728},     {SetupFamily::TwoTextures, 11, 0xB108, 1840},
    {SetupFamily::TwoTextures, 13, 0xA7E8, 1152},    {SetupFamily::TwoTextures, 15, 0xBF68, 1872},
    {SetupFamily::TwoTexturesLate, 0, 0xE040, 1184}, {SetupFamily::TwoTexturesLate, 2, 0xEA08, 1472},
    {SetupFamily::TwoTexturesLate, 4, 0xF600, 1168}, {SetupFamily::TwoTexturesLate, 6, 0xFFC0, 1456},
};

// A filler program begins with this header, and all its words add up to 0.
struct SetupProgramHeader {
    static constexpr ULONG kMagic = 0x50555453;

    ULONG ulMagic;
    SetupFamily family;
    ULONG iSlot;
    ULONG cjSize;
    ULONG ulChecksum;
};
