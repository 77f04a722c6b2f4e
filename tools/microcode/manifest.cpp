/*
 * Builds the library of microcode pieces, keyed by id, from tables of name patterns. A row gives a
 * first id, a pattern, a tier and a writer; Library expands the pattern, numbers the names upwards
 * from the first id and has Assemble run the writer for each. The names are input as well as
 * labels, because writers such as Light and VertexFog ask them for words and choose their code by
 * the answers. So a change to a pattern, to the alternatives in a brace or to an order list can
 * change ids, code or both. Nothing is cached: each call of Library builds the whole map again.
 */
#include "tools/microcode/manifest.h"

#include <stdexcept>
#include <utility>

#include "tools/microcode/templates.h"

namespace microcode {
namespace {

// Consecutive ids from `firstId` on, one for each name that the pattern expands to.
struct Family {
    ULONG firstId;
    std::string pattern;
    Tier tier;
    Template* write;
    // The pattern's braces by number, from 1, in the order that Expand is to take them. Braces
    // that come in with a shared string count too: kFogs brings two.
    std::vector<int> order;
};

// The light families fill 246 to 819 without a gap, working and unused ones alike. Assemble marks
// pieces by this range, so a light with an id outside it would go without the flag.
constexpr ULONG kFirstLight = 246;
constexpr ULONG kLastLight = 819;
// The last light family starts at 748 and has 4 * 3 * 3 * 2 = 72 names, up to 819. This id is the
// 69th of them, and the pattern stays regular by making it like the rest.
constexpr ULONG kAbsentLight = 816;

// The tier is Working even where the writer is Nothing and the piece has no instructions.
Family Working(ULONG firstId, std::string pattern, Template* write, std::vector<int> order = {}) {
    return {firstId, std::move(pattern), Tier::Working, write, std::move(order)};
}

// By default such a piece has an id and a name but no instructions. The rows that name a writer of
// their own jump to the clipping stage or stop the program.
Family HandOff(ULONG firstId, std::string pattern, Template* write = Nothing) {
    return {firstId, std::move(pattern), Tier::HandOff, write, {}};
}

// An unused id still gets a piece, whose trap instruction carries the id and so tells which one
// was reached.
Family Unused(ULONG firstId, std::string pattern, std::vector<int> order = {}, Template* write = Trap) {
    return {firstId, std::move(pattern), Tier::Trap, write, std::move(order)};
}

// These strings are constructed at program start, so Library must not be called from another
// file's static initializer. The order inside a brace decides which id a name gets, so 3, 1, 2
// here cannot be sorted without renumbering.
const std::string kCounts = "{3VERTEX,1VERTEX,2VERTEX}";
const std::string kHits = "{1VERTEX,2VERTEX,LINE}";
const std::string kPlanes = "{TRI,LINE,POINT}_USER_CLIP_CODE_{1,2,3,4,5,6}PLANE";
const std::string kSizes = "TNL_{RS,VTX_BW,VTX_BW_NRM,VTX_TX0}";
const std::string kAttenuations = "{GENERAL,CONSTANT,LINEAR,QUADRATIC}";
const std::string kFogs = "{Z,W}_FOG_{LINEAR,EXP,EXP2}";
// An empty alternative makes a name of its own, so this brace gives four names, the first with
// nothing added.
const std::string kFixes = "{,_FIX_ONE,_FIX_TWO,_FIX_BOTH}";
const std::string kScreens = "_NO_TNL_SCREEN{,_AA,_FOG,_AA_FOG}";
// Two braces, so 2 * 2 = 4 names wherever it is used.
const std::string kWraps = "{WRAPNONE,WRAPUV}{,_Q}";

using Families = std::vector<Family>;

// Takes 12 ids, in four runs of three. With a first id of 12, NO_NORMALIZE has 12 for 3VERTEX, 13
// for 1VERTEX and 14 for 2VERTEX; 15 to 17 then follow kHits, which has another order.
Families NormalFamilies(ULONG firstId, const std::string& prefix, const std::string& blend) {
    return {
        Working(firstId, prefix + "NO_NORMALIZE_" + kCounts + blend, Normals),
        Working(firstId + 3, prefix + "HIT_NOT_LIT_NO_NORMALIZE_" + kHits + blend, NormalsOfAllVertices),
        Working(firstId + 6, prefix + "NORMALIZE_" + kCounts + blend, Normals),
        Working(firstId + 9, prefix + "HIT_NOT_LIT_NORMALIZE_" + kHits + blend, NormalsOfAllVertices),
    };
}

void Append(Families& families, const Families& more) {
    families.insert(families.end(), more.begin(), more.end());
}

Families TransformFamilies() {
    struct Blend {
        ULONG positions, normals, points;
        std::string prefix, suffix;
    };
    // The points cannot be computed from the normals: six rows have them 12 ids further on,
    // straight after the normals, but the first has 53 instead of 52, which belongs to
    // VDR_RESET_MULTIPLE_WORLD_LIGHT.
    const Blend blends[] = {
        {34, 40, 53, "", "_2WORLD"},       {56, 62, 74, "", "_3WORLD"},
        {77, 83, 95, "", "_4WORLD"},       {98, 104, 116, "EXT_", "_4SKIN"},
        {119, 125, 137, "EXT_", "_3SKIN"}, {140, 146, 158, "EXT_", "_2SKIN"},
        {161, 167, 179, "EXT_", "_1SKIN"},
    };
    // CALCCLIPCOORD counts down, unlike kCounts, and so has a brace of its own: 1322 is for three
    // vertices, 1323 for two and 1324 for one.
    Families families = {
        Working(0, "XFRM_POSITION_" + kCounts + "_1WORLD{,_PLANE,_LIGHT}", Positions, {2, 1}),
        Working(9, "XFRM_PS_FILL_" + kCounts + "_1WORLD_LIGHT", PositionsWithNormalsInWeights),
        Working(24, "LIGHT_{ONE_VERTEX,TWO_VERTICES,THREE_VERTICES}", EnterColourStage),
        HandOff(27, "VDR_{RESET_TEXCOLOR,RESET_SCREEN_POSITION,DUALACCESS_SCRPOS,SINGLEACCESS_SCRPOS}"),
        Working(31, "XFRM_PS_POSITION_1WORLD", PointPosition),
        Working(32, "{NO_,}NORMALIZE_PS_1WORLD", Normals),
        HandOff(52, "VDR_RESET_MULTIPLE_WORLD_LIGHT"),
        Unused(182, "GL_2SIDED_PRIMITIVE_LIGHT_SETUP"),
        Working(183, "PRIMITIVE_LIGHT{,_SPEC_NOLOCAL,_SPEC_LOCAL}_SETUP", Nothing),
        Unused(186, "GL_PRIMITIVE_LIGHT_SPEC_NOLOCAL_SETUP"),
        Working(187, "PRIMITIVE_TEXTURE_SETUP_OPENGL_MODEL", Nothing),
        HandOff(188, "{INIT,TOGGLE}_QUAD_WIREFRAME_FLAGS"),
        Working(190, kPlanes, UserClipDistances),
        HandOff(208, "BNCSV_SETUP_{POINT,LINE,TRIANGLE}"),
        Working(1322, "CALCCLIPCOORD_{3,2,1}VERTEX", ClipCoordinates),
        Working(1337, "XFRM_POSITION_POINT_1WORLD{,_PLANE,_LIGHT}", Positions),
        Working(1344, "MULTIWORLD_POINTFIX", Nothing),
    };
    Append(families, NormalFamilies(12, "", "_1WORLD"));
    // A blend's positions take 3 * 2 = 6 ids. NO_ comes first in the brace for point normals, so
    // points + 1 leaves them as they are and points + 2 is the NORMALIZE piece.
    for (const auto& [positions, normals, points, prefix, suffix] : blends) {
        Append(families, NormalFamilies(normals, prefix, suffix));
        Append(families, {
                             Working(positions, prefix + "XFRM_POSITION_" + kCounts + suffix + "{,_LIGHT}",
                                     Positions, {2, 1}),
                             Working(points, prefix + "XFRM_PS_POSITION" + suffix, PointPosition),
                             Working(points + 1, prefix + "{NO_,}NORMALIZE_PS" + suffix, Normals),
                         });
    }
    return families;
}

// kSizes has four alternatives, so with NOSCALE and SCALE each family of sizes takes 8 ids: 211 to
// 218, 226 to 233 and 238 to 245.
Families PointFamilies() {
    return {
        Working(211, kSizes + "_PSPRITE_{NOSCALE,SCALE}", PointSize, {2, 1}),
        Working(219, "TNL_PSPRITE_CLEANUP", Nothing),
        Working(220, "TNL_PSPRITE_UNPACK_CLEANUP", UnpackPointColours),
        Working(221, "PS_UNPACK_{DIFFUSE,SPECULAR,DIFFSPEC}", UnpackColours),
        HandOff(224, "PSPRITE_SEND"),
        Working(225, "PS_COLOR_COPY", Nothing),
        Working(226, kSizes + "_SIZEDPOINT_{NOSCALE,SCALE}", PointSize, {2, 1}),
        Working(234, "TNL_PS_FILL_SETUP_UNPACK", UnpackFillColours),
        Working(235, "TNL_PS_FILL_{BW0,BW3}_SETUP", Nothing),
        Working(237, "TNL_PS_FILL_TX0_SETUP", SplitFillPointData),
        Working(238, kSizes + "_PS_FILL_{NOSCALE,SCALE}", FillPointSize, {2, 1}),
    };
}

// LightWriter tests for 0P, GP, 0F and GF but not for 1P or 1F, which get the plain case: with 1F
// the cone's factor is held between 0 and 1 and used without a power. EVEN and ODD only pick the
// registers, so the two working pieces of a pair do the same sums.
Families LightFamilies() {
    const std::string parity = "_{EVEN,ODD}";
    const std::string point = kAttenuations + "_{0P,GP}";
    const std::string dullSpot = kAttenuations + "_{0F,1F,GF}";
    const std::string spot = kAttenuations + "_{0P,1P,GP}_{0F,1F,GF}";
    // Parity stays last in both lists. This one swaps the two braces before it, and fourBraces
    // reverses the three before it.
    const std::vector<int> threeBraces = {2, 1, 3};
    const std::vector<int> fourBraces = {3, 2, 1, 4};
    return {
        Working(246, "DIRECT_DIFFUSE" + parity, DirectionalDiffuseLight),
        Working(248, "DIRECT_DIFFUSE_SPEC_{0P,1P,GP}" + parity, Light),
        Unused(254, "GL_DIRECT_DIFFUSE_{0P,1P,GP}" + parity),
        Working(260, "POINT_DIFFUSE_" + kAttenuations + parity, Light),
        Working(268, "POINT_DIFFSPEC_" + point + parity, Light, threeBraces),
        Unused(284, "GL_POINT_DIFFUSE_" + point + parity, threeBraces),
        Working(300, "SPOT_DIFFUSE_" + dullSpot + parity, Light, threeBraces),
        Working(324, "SPOT_DIFFSPEC_" + spot + parity, Light, fourBraces),
        Unused(396, "SPOT_ADD_DIFFSPEC_" + spot + parity, fourBraces),
        Unused(468, "GL_SPOT_DIFFUSE_" + spot + parity, fourBraces),
        Unused(540, "GL_SPOT_DIFFSPEC_" + spot + parity, fourBraces),
        Working(612, "POINT_DIFFUSE_" + kAttenuations + "_RANGE" + parity, Light),
        Working(620, "POINT_DIFFSPEC_" + point + "_RANGE" + parity, Light, threeBraces),
        Unused(636, "POINT_ADD_DIFFSPEC_" + point + "_RANGE" + parity, threeBraces),
        Working(652, "SPOT_DIFFUSE_" + dullSpot + "_RANGE" + parity, Light, threeBraces),
        Working(676, "SPOT_DIFFSPEC_" + spot + "_RANGE" + parity, Light, fourBraces),
        Unused(748, "SPOT_ADD_DIFFSPEC_" + spot + "_RANGE" + parity, fourBraces),
    };
}

// Loop heads take their ids from loop_head, because the code at a loop's end names its head by id:
// TrapWithLink links END_NOLIGHT_LOOP_ADD_DIFFSPEC to kSummedColourCopy, which is the id of
// COLOR_COPY_ADD_DIFFSPEC here. For the other trap it goes by the word 2SIDED in the name.
Families ColourFamilies() {
    return {
        Working(loop_head::kLighting, "{,PS_}LIGHTING_SETUP", LoopHead),
        Unused(822, "GL_{,2SIDED_}LIGHTING_SETUP"),
        Working(824, "{,PS_}COLOR_AMBIENT_{,SPEC_,SPEC_LOCAL_}{M,D,S}", Ambient),
        Working(845, "COLOR_DIFFUSE_{D,S}", DiffuseSource),
        Unused(847, "GL_COLOR_DIFFUSE_D"),
        Working(848, "COLOR_EMISSIVE_{M,D,S}", Emissive),
        Working(851, "COLOR_SPECULAR_{D,S}", SpecularSource),
        Working(853, "SEND_FINAL_{,FOG_}COLORS", SendColours),
        Unused(855, "SEND_FINAL_FOG_COLORS_ADD_DIFFSPEC"),
        Working(856, "END_LIGHT_LOOP", EndLightLoop),
        Unused(857, "GL_2SIDED_END_LIGHT_LOOP", {}, TrapWithLink),
        Working(858, "END_NOLIGHT_LOOP", EndUnlitLoop),
        Unused(859, "END_NOLIGHT_LOOP_ADD_DIFFSPEC", {}, TrapWithLink),
        Working(869, "SAVE_SPECULAR_ALPHA", FogFromSpecular),
        Working(loop_head::kColourCopy, "COLOR_COPY", LoopHead),
        Unused(loop_head::kSummedColourCopy, "COLOR_COPY_ADD_DIFFSPEC"),
        Working(loop_head::kGeneric, "GENERIC_BEGIN_LOOP", LoopHead),
        Working(874, "ADD_{FOUR,TWO}_NOPS", Nops),
        Working(876, "{,PS_}VERTEX_FOG_COLOR_SETUP", UnlitColours),
        Working(878, "READ_FOG_PARAMETERS", ReadFogParameters),
        Working(879, "VERTEX_W_FOG_{LINEAR,EXP,EXP2}{,_RANGE}", VertexFog, {2, 1}),
        Unused(885, "GL_VERTEX_W_FOG_{LINEAR,EXP2,EXP2_RANGE}"),
        Working(888, "VERTEX_Z_FOG_{LINEAR,EXP,EXP2}", VertexFog),
        Unused(891, "GL_VERTEX_Z_FOG_{LINEAR,EXP2}"),
        Working(920, "FLAT_SAVE_VDR_STRIDES", Nothing),
        Working(921, "FLAT_FOG_INIT", ReadFogParameters),
        Working(922, "FLAT_{READ_CAMERA,TEXTURE_INIT,COLOR_INIT}", Nothing),
        Unused(925, "FLAT_GL_{TRI,LINE}_COLOR_INIT"),
        Unused(927, "GL_FLAT_FOG_{TRI,LINE}_COLOR_INIT"),
        Working(929, "FLAT_COLOR_COPY", Nothing),
        Unused(930, "FLAT_COLOR_COPY_ADD_DIFFSPEC"),
        Working(931, "FLAT_SEND_FINAL_COLORS", FlatColours),
        Working(932, "FLAT_{,FOG_}END_LIGHT_LOOP", EndFlatLoop),
        Working(1345, "DECREMENT_LIGHT_COUNTER", LoopCount),
    };
}

// The rows with Nothing are needed too: without them their ids would have no entry in the map.
Families TextureFamilies() {
    return {
        Working(893, "TEXTRANS_INIT_{FIRST,SECOND,BOTH}", Nothing),
        Working(896, "TEXTURE_COPY{,_NONPWR2}", CopyCoordinates),
        Working(898, "TEXTURE_GET", GetCoordinates),
        Working(899, "TEXGEN_CAMERA", CameraCoordinates),
        Unused(900, "TEXGEN_CAMERA_{FIRST,SECOND}_PLANE"),
        Working(902, "TEXGEN_NORMAL", NormalCoordinates),
        Unused(903, "TEXGEN_MODEL_{FIRST,SECOND}_PLANE"),
        Working(905, "TEXGEN_REFLECTION{,_LOCAL}", ReflectionCoordinates),
        Unused(907, "GL_TEXGEN_SPHEREMAP"),
        Working(908, "TEXTURE_WRITE{,_NONPWR2}", WriteCoordinates),
        Working(910, "TEXTURE_WRITE_{TRI2POINT,POINTSIZE,PS_FILL}", Nothing),
        Working(913, "{TEXTRANS_TRANSFORM,D3D_TEXTRANS_TRANSFORM_PROJECTED}", TransformCoordinates),
        Working(915, "TEXTUREFIX_MULTIPASS", FirstPassCoordinates),
        Working(916, "TEXTUREFIX_{INIT_FIRST,INIT_SECOND,INIT_BOTH,CLEANUP}", Nothing),
    };
}

// With kFogs counted as two braces, the row at 972 has four and makes 2 * 2 * 3 * 4 = 48 names, up
// to 1019. Its order {1, 3, 2, 4} swaps the Z or W brace with that of the fog's curve. The line
// row at 1067 is built alike and ends at 1114.
Families ScreenFamilies() {
    return {
        Working(956, "XFRM_TRI" + kScreens, ScreenPositions),
        Working(960, "XFRM_TRI_NO_TNL_{COPY,FLAT}" + kFixes, ScreenVertices),
        Unused(968, "GL_XFRM_TRI_NO_TNL_FLAT" + kFixes),
        Working(972, "XFRM_TRI_NO_TNL_{,FLAT_}" + kFogs + kFixes, ScreenVertices, {1, 3, 2, 4}),
        Unused(1020, "GL_XFRM_TRI_NO_TNL_FLAT_" + kFogs + kFixes, {2, 1, 3}),
        Working(1044, "XFRM_TRI_NO_TNL_MULTIPASS_FIX", FirstPassSet),
        Working(1045, "XFRM_NO_TNL_MULTIPASS_{FIX0,FIX1}", ChooseFirstPassSet),
        Working(1047, "XFRM_NO_TNL_{,VTX_PS_}{TRI,LINE}2POINT_FIX", ScreenFillSizes),
        Working(1051, "XFRM_LINE" + kScreens, ScreenPositions),
        Working(1055, "XFRM_LINE_NO_TNL_{COPY,FLAT}" + kFixes, ScreenVertices),
        Unused(1063, "GL_XFRM_LINE_NO_TNL_FLAT" + kFixes),
        Working(1067, "XFRM_LINE_NO_TNL_{,FLAT_}" + kFogs + kFixes, ScreenVertices, {1, 3, 2, 4}),
        Unused(1115, "GL_XFRM_LINE_NO_TNL_FLAT_" + kFogs + kFixes, {2, 1, 3}),
        Working(1139, "XFRM_LINE_NO_TNL_MULTIPASS_FIX", FirstPassSet),
        Unused(1140, "LINE_NO_TNL_ADD_SPEC_TO_DIFF{,_FOG_TESS}"),
        Working(1142, "XFRM_1HIT" + kScreens, ScreenPositions),
        Working(1146, "XFRM_POINT_NO_TNL_COPY" + kFixes, ScreenVertices),
        Working(1150, "XFRM_POINT_NO_TNL_" + kFogs + kFixes, ScreenVertices, {2, 1, 3}),
        Working(1174, "XFRM_POINT_NO_TNL_MULTIPASS_FIX", FirstPassSet),
        Working(1175, "XFRM_{PS,SIZEDPOINT}_NO_TNL_{RSTATE,PERVERTEX}{,_AA}", ScreenPoint),
        Working(1183, "XFRM_PS_NO_TNL_SET_SPECULAR", Nothing),
        Working(1184, "XFRM_PS_NO_TNL_" + kFogs, ScreenFog, {2, 1}),
        Working(1340, "XFRM_POINT" + kScreens, ScreenPositions),
    };
}

// ScreenFog goes through as many vertices as the name gives it, so its names here carry TRI, LINE
// or POINT. ScreenFogInLoop works on the current vertex, and its names need no primitive. Both
// find the depth source and the curve in the name.
Families ShaderFamilies() {
    return {
        Working(1190, "DX8_SW_SHADER_XFRM_{3_POSITION,2_POSITION,1_POSITION,PS}", HostShaderPositions),
        Working(1194, "DX8_SW_{TRI,LINE,POINT}_{LINEAR,EXP,EXP2}_{Z,W}_FOG", ScreenFog, {3, 2, 1}),
        Working(1212, "DX8_SW_" + kPlanes, UserClipDistances),
        Working(1230, "DX8_SW_FLAT_SHADE_{TRI,LINE}", FlatColours),
        HandOff(1232, "DX8_SW_SETUP_TESS_VDR"),
        HandOff(1233, "DX8_PLANE_VDR_REMAP_{2,3,4,5,6}"),
        Working(1238, "DX8_" + kPlanes, EngineShaderClipDistances),
        HandOff(1256, "DX8_BNCSV_SETUP_{TRIANGLE,LINE,POINT}"),
        Working(1259, "DX8_{Z,W}_{LINEAR,EXP,EXP2}_FOG", ScreenFogInLoop),
        Working(1265, "DX8_FLAT_SHADE_{TRI,LINE}", FlatColours),
        Working(1267, "DX8_TRIVIAL_REJECT", EngineShaderPositions),
        HandOff(1268, "DX8_{FOG,W_FOG,FOG_SPECULAR,FLAT_SHADING,WIREFRAME}_VDR_REMAP"),
        HandOff(1273, "DX8_FOG_VDR_RESTORE"),
        Working(1274, "DX8_END_FOG_LOOP", EndShaderFogLoop),
        Working(1275, "DX8_{TRI,LINE}2POINT_FIX", UnitPointSizes),
        Working(1277, "DX8_CALCCLIPCOORD_{SETUP,3VERTEX,2VERTEX,1VERTEX}", Nothing),
        Working(1281, "DX8_PS_QUAD", EngineShaderPositions),
        HandOff(1282, "DX8_SETUP_TESS_VDR"),
    };
}

// The piece of a clipping stage that stops the program is the one that tells the fill modes apart.
Families ClippingFamilies() {
    // DrawFilled, DrawEdges and DrawPoints differ only in the form that they set before the stop
    // word, so the choice of writer in a row decides the fill mode. JUMP_CLIPPING is the one row
    // whose writer jumps to the clipping stage.
    return {
        HandOff(860, "CHECK_{,WIREFRAME_,WIDELINE_,QUAD_WIREFRAME_}CLIPPING{,_USER}"),
        HandOff(868, "JUMP_CLIPPING", EnterClipStage),
        HandOff(872, "JUMP_FOG_TESSELLATION"),
        HandOff(934, "FOGTESSELLATION_{Z,W}"),
        Working(936, "CLIPCALCCLIPCOORD_{1W,1W_MODELSPACE,MULTW}", LateClipCoordinates),
        HandOff(939, "CLIPCALCCLIPCOORD_NONTNL"),
        HandOff(1283, "CLIP{,LINE}SETUP_" + kWraps),
        HandOff(1291, "CLIPTOPLANE_" + kWraps + "{,_ZFOG,_WFOG}"),
        HandOff(1303, "CLIPLINETOPLANE_" + kWraps),
        HandOff(1307, "WRITETRIFAN_CLIPSPACE{,_Q}{,_MP_UV0,_MP_UV1,_FOG}", DrawFilled),
        HandOff(1315, "WRITELINE_CLIPSPACE{,_Q}", DrawEdges),
        HandOff(1317, "CLIPSETUP_WIREFRAME"),
        HandOff(1318, "CLIPTOPLANE_WIREFRAME{,_TESTEDGES}", DrawEdges),
        HandOff(1320, "CLIPEMPTYCODE"),
        HandOff(1321, "CLIPRETURN", DrawPoints),
        HandOff(1325, "CLIP{,LINE}SETUP_" + kWraps + "_NOREMAP"),
        HandOff(1333, "CLIPSETUP_WIREFRAME_NOREMAP"),
        HandOff(1334, "WRITELINE_CLIPSPACE_WIDELINE", DrawEdges),
        HandOff(1335, "CLIP{,LINE}SETUP_POINTFILLMODE", DrawPoints),
    };
}

// Each piece gets a new Assembler, so that no state runs over from one to the next. The flag goes
// by id and not by tier, so unused lights carry it too.
LibraryPiece Assemble(const Family& family, const Name& name) {
    Assembler a;
    family.write(a, name);
    const bool isLight = name.id >= kFirstLight && name.id <= kLastLight;
    return {name, family.tier, isLight ? record_flag::kLight : USHORT{0}, a.Result()};
}

}  // namespace

// The map sorts by id, so groups and rows may stand in any order. Ids are checked for clashes but
// not for gaps.
std::map<ULONG, LibraryPiece> Library() {
    std::map<ULONG, LibraryPiece> pieces;
    for (const auto group : {TransformFamilies, PointFamilies, LightFamilies, ColourFamilies, TextureFamilies,
                             ScreenFamilies, ShaderFamilies, ClippingFamilies}) {
        for (const Family& family : group()) {
            ULONG id = family.firstId;
            for (Name name : Expand(family.pattern, family.order)) {
                // The id must be set before Assemble, which tests it for the light flag and passes
                // it on to the writer, where Trap puts it into its instruction.
                name.id = id++;
                // A clash can come from a family that has grown into the next: with a fourth
                // alternative in kCounts, the first run of NormalFamilies would reach firstId + 3,
                // where the second starts.
                if (!pieces.emplace(name.id, Assemble(family, name)).second) {
                    throw std::logic_error{name.text + " has the id of another piece"};
                }
            }
        }
    }
    // This waits until the ids are dealt out, since leaving the name out of the count would move
    // the three lights behind it down by one.
    pieces.erase(kAbsentLight);
    return pieces;
}

}  // namespace microcode
