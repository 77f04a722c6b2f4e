// The lights of a context: the array, the list of those enabled, their classes and their packed constants.
#include "d3d/lights.h"

#include <bit>
#include <cmath>

#include "d3d/context.h"
#include "d3d/transforms.h"
#include "tests/support/d3d_rig.h"

namespace {

// The three diffuse channels differ in value, so a swapped channel would show wherever the tests
// compare whole colours. The default range of 100 has a square that a float holds easily.
D3DLIGHT7 PointLight(float a0, float a1, float a2, float range = 100) {
    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_POINT;
    light.dcvDiffuse = {1, 0.5f, 0.25f, 1};
    light.dcvSpecular = {0.5f, 0.5f, 0.5f, 1};
    light.dcvAmbient = {0.25f, 0.25f, 0.25f, 1};
    light.dvPosition = {1, 2, 3};
    light.dvRange = range;
    light.dvAttenuation0 = a0;
    light.dvAttenuation1 = a1;
    light.dvAttenuation2 = a2;
    return light;
}

// Starts from a point light with two attenuation terms, 1 and 0.5, so the colours stay unscaled.
// Both angles are full cone angles in radians; the cone test halves them before taking cosines.
D3DLIGHT7 SpotLight(float theta, float phi, float falloff) {
    D3DLIGHT7 light = PointLight(1, 0.5f, 0);
    light.dltType = D3DLIGHT_SPOT;
    light.dvDirection = {0, 0, 1};
    light.dvTheta = theta;
    light.dvPhi = phi;
    light.dvFalloff = falloff;
    return light;
}

// The direction has length 5 on purpose, so that a missing normalisation would show.
D3DLIGHT7 DirectionalLight() {
    D3DLIGHT7 light = PointLight(1, 0, 0);
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dvDirection = {0, 3, 4};
    return light;
}

// The cast compiles only while the key is trivially copyable and exactly one byte.
BYTE ClassOf(const D3DContext& ctx, DWORD index) {
    return std::bit_cast<BYTE>(ctx.lights.pLights[index].key);
}

bool SetData(D3DContext& ctx, DWORD index, const D3DLIGHT7& light) {
    return SetLight(ctx, index, D3DHAL_SETLIGHT_DATA, &light);
}

// Copies just the used front of the list, in list order, so a test can check order as well as
// membership.
std::vector<DWORD> Enabled(const D3DContext& ctx) {
    return {ctx.lights.adwActiveLight, ctx.lights.adwActiveLight + ctx.lights.dwActiveLights};
}

TEST(Lights, GrowsTheArrayForAnIndexAndRefusesOneBeyondTheLimit) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    EXPECT_EQ(ctx.lights.dwLightCapacity, 256u);
    // Light 0 is filled and enabled before the array grows, so the checks below can tell whether
    // its record survives the move.
    ASSERT_TRUE(SetData(ctx, 0, DirectionalLight()));
    ASSERT_TRUE(SetLight(ctx, 0, D3DHAL_SETLIGHT_ENABLE, nullptr));

    // Index 300 does not fit in 256 records, so this call has to grow the array. Fired() shows
    // that the refusal came from the injected failure and not from a check of the index.
    rig.failures.FailStep(1);
    EXPECT_FALSE(SetData(ctx, 300, PointLight(1, 0, 0)));
    EXPECT_TRUE(rig.failures.Fired());
    EXPECT_EQ(ctx.lights.dwLightCapacity, 256u);

    // The same call now succeeds, so the failed attempt left the context usable. 301 records would
    // do; 513 shows that growth takes more than the index needs.
    EXPECT_TRUE(SetData(ctx, 300, PointLight(1, 0, 0)));
    EXPECT_EQ(ctx.lights.dwLightCapacity, 513u);
    EXPECT_TRUE(ctx.lights.pLights[0].bEnabled) << "the old records move over";
    EXPECT_EQ(ClassOf(ctx, 0), 0x1);

    // 0x10000 is the first index past the limit. For 0xFFFFFFFF, index + 1 wraps to 0 in 32 bits,
    // so a size computed that way would look small enough.
    for (const DWORD index : {0x10000u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(CreateLight(ctx, index)) << index;
        EXPECT_FALSE(SetLight(ctx, index, D3DHAL_SETLIGHT_ENABLE, nullptr)) << index;
        EXPECT_EQ(ctx.lights.dwLightCapacity, 513u);
    }
    EXPECT_TRUE(CreateLight(ctx, 0xFFFF));
    EXPECT_EQ(ctx.lights.dwLightCapacity, 0x10000u);
}

// A lone attenuation term is folded into the colours as its reciprocal: a constant 4 gives 0.25, a
// linear 2 gives 0.5. With no term at all the factor is 1e6 instead of a division by zero. Two
// terms together leave the colours alone. The range 2e19 squares to 4e38, beyond the largest
// float, and turns class 0x7 into 0x17. For spots the class also depends on whether the falloff is
// 0, 1 or something else.
TEST(Lights, ClassifiesEachLightAndDividesASingleAttenuationTermOutOfItsColours) {
    const struct {
        D3DLIGHT7 light;
        BYTE lightClass;
        float scale;  // of the colours
    } cases[] = {
        {PointLight(1, 0, 0), 0x7, 1},       {PointLight(4, 0, 0), 0x7, 0.25f},
        {PointLight(0, 0, 0), 0x7, 1e6f},    {PointLight(0, 2, 0), 0xB, 0.5f},
        {PointLight(0, 0, 2), 0xF, 0.5f},    {PointLight(1, 1, 0), 0x3, 1},
        {PointLight(0, 1, 1), 0x3, 1},       {PointLight(1, 0, 0, 2e19f), 0x17, 1},
        {SpotLight(0.5f, 1, 0), 0x2, 1},     {SpotLight(0.5f, 1, 1), 0x22, 1},
        {SpotLight(0.5f, 1, 0.5f), 0x42, 1}, {DirectionalLight(), 0x1, 1},
    };
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    for (DWORD index = 0; const auto& [light, lightClass, scale] : cases) {
        SCOPED_TRACE(testing::Message{} << "light " << index);
        ASSERT_TRUE(SetData(ctx, index, light));
        const D3DLightRecord& record = ctx.lights.pLights[index++];
        EXPECT_EQ(std::bit_cast<BYTE>(record.key), lightClass);
        EXPECT_EQ(record.afDiffuse, (Vector4{scale, 0.5f * scale, 0.25f * scale, scale}));
        EXPECT_EQ(record.afAmbient[0], 0.25f * scale);
        EXPECT_EQ(record.afSpecular[0], 0.5f * scale);
        if (light.dltType != D3DLIGHT_DIRECTIONAL) {
            EXPECT_EQ(record.afRange[3], light.dvRange * light.dvRange);
            // The attenuation is stored as given even when it was divided out of the colours: a
            // constant 4 leaves {0, 4, 0, 0} here beside a diffuse red of 0.25.
            EXPECT_EQ(record.afAtten,
                      (Vector4{0, light.dvAttenuation0, light.dvAttenuation1, light.dvAttenuation2}));
        }
    }
}

TEST(Lights, PlacesLightsInEyeSpaceAndGivesASpotAFiniteCone) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    D3DMATRIX view;
    MatrixIdentity(view);
    // Vectors are rows, so the translation sits in row 3. It takes the position {1, 2, 3} to {11,
    // 2, -2} but must not touch directions, whose fourth component is 0.
    view.m[3][0] = 10;
    view.m[3][2] = -5;
    SetTransformSlot(ctx, D3DTRANSFORMSTATE_VIEW, view);

    // The last cone has equal angles, which makes the denominator exactly zero.
    const struct { float theta, phi; } cones[] = {{0.5f, 1.0f}, {0.2f, 2.5f}, {1.0f, 1.0f}};
    for (DWORD index = 0; const auto& [theta, phi] : cones) {
        ASSERT_TRUE(SetData(ctx, index, SpotLight(theta, phi, 1)));
        const D3DLightRecord& spot = ctx.lights.pLights[index++];
        // Scale and offset map the cosine of the angle to the axis onto 0 at the outer edge and 1
        // at the inner one. For 0.5 and 1.0 the denominator is about 0.0913, the scale about 10.95
        // and the offset about -9.61. The tolerance grows with the scale because that can reach
        // 1e6.
        const double denominator = std::cos(theta / 2.0) - std::cos(phi / 2.0);
        const double scale = denominator == 0 ? 1e6 : 1 / denominator;
        EXPECT_NEAR(spot.afSpot[2], scale, 1e-5 * scale) << theta << ", " << phi;
        EXPECT_NEAR(spot.afSpot[3], -std::cos(phi / 2.0) * scale, 1e-5 * scale);
        EXPECT_EQ(spot.afSpot[1], 1);
        EXPECT_EQ(spot.afViewPos, (Vector4{11, 2, -2, 1}));
        EXPECT_EQ(spot.afViewDir, (Vector4{0, 0, -1, 0}));
    }

    // {0, 3, 4} is divided by its length 5 and negated, so the stored vector points towards the
    // light.
    ASSERT_TRUE(SetData(ctx, 9, DirectionalLight()));
    const Vector4& direction = ctx.lights.pLights[9].afViewDir;
    EXPECT_FLOAT_EQ(direction[1], -0.6f);
    EXPECT_FLOAT_EQ(direction[2], -0.8f);
    EXPECT_EQ(direction[3], 0);
}

TEST(Lights, KeepsOneEntryForEachEnabledLightAndAtMostThirtyOne) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    // Cleared so that the flags seen below come from the enabling alone. Light 5 has been given no
    // data, yet it can be enabled, and a second enable adds no duplicate.
    ctx.ve.dwDeriveDirty = 0;
    EXPECT_TRUE(SetLight(ctx, 5, D3DHAL_SETLIGHT_ENABLE, nullptr));
    EXPECT_TRUE(SetLight(ctx, 5, D3DHAL_SETLIGHT_ENABLE, nullptr));
    EXPECT_EQ(Enabled(ctx), (std::vector<DWORD>{5}));
    EXPECT_EQ(ctx.ve.dwDeriveDirty, derive::kLightOrder);

    // Indices 10 to 39 are thirty lights, which with light 5 fill the list to 31. The next enable
    // must fail without marking its record as enabled.
    for (DWORD index = 10; index < 40; ++index)
        EXPECT_TRUE(SetLight(ctx, index, D3DHAL_SETLIGHT_ENABLE, nullptr));
    EXPECT_EQ(ctx.lights.dwActiveLights, 31u);
    EXPECT_FALSE(SetLight(ctx, 40, D3DHAL_SETLIGHT_ENABLE, nullptr));
    EXPECT_FALSE(ctx.lights.pLights[40].bEnabled);
    EXPECT_EQ(ctx.lights.dwActiveLights, 31u);

    ctx.ve.dwDeriveDirty = 0;
    EXPECT_TRUE(SetLight(ctx, 12, D3DHAL_SETLIGHT_DISABLE, nullptr));
    // Disabling a light that is already off succeeds and removes nothing more, hence 30 entries
    // and not 29.
    EXPECT_TRUE(SetLight(ctx, 12, D3DHAL_SETLIGHT_DISABLE, nullptr));
    EXPECT_EQ(ctx.ve.dwDeriveDirty, derive::kLights);
    const std::vector<DWORD> enabled = Enabled(ctx);
    EXPECT_EQ(enabled.size(), 30u);
    EXPECT_EQ((std::vector<DWORD>{enabled[0], enabled[1], enabled[2]}), (std::vector<DWORD>{5, 10, 11}));
    EXPECT_EQ(enabled[3], 13u) << "later entries move up";
}

TEST(Lights, RefusesUnknownTypesAndMarksOnlyWhatChanged) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    const D3DLIGHT7 point = PointLight(1, 0, 0);
    ASSERT_TRUE(SetData(ctx, 1, point));
    ASSERT_TRUE(SetLight(ctx, 1, D3DHAL_SETLIGHT_ENABLE, nullptr));
    // A copy, not a reference, since the live record is what the refused calls might alter.
    const D3DLightRecord before = ctx.lights.pLights[1];

    D3DLIGHT7 strange = point;
    strange.dltType = 7;
    // Both masks stay uncleared until after the repeated data below, so the refused calls too must
    // leave them at zero.
    ctx.ve.dwDeriveDirty = ctx.ve.dwVeDirty = 0;
    EXPECT_FALSE(SetData(ctx, 1, strange));
    EXPECT_FALSE(SetLight(ctx, 1, 3, &point)) << "no such kind of change";
    EXPECT_TRUE(HaveSameBits(ctx.lights.pLights[1], before));

    EXPECT_TRUE(SetData(ctx, 1, point));
    EXPECT_EQ(ctx.ve.dwDeriveDirty | ctx.ve.dwVeDirty, 0u) << "the same data again";

    // Only a colour changes and the class stays 0x7, so new constants are uploaded but no order is
    // derived again.
    D3DLIGHT7 brighter = point;
    brighter.dcvDiffuse.r = 0.75f;
    EXPECT_TRUE(SetData(ctx, 1, brighter));
    EXPECT_EQ(ctx.ve.dwVeDirty, upload::kLights);
    EXPECT_EQ(ctx.ve.dwDeriveDirty, 0u);

    ctx.ve.dwVeDirty = 0;
    // The class goes from 0x7 to 0xF. The change is then marked for derivation only, not for
    // upload.
    EXPECT_TRUE(SetData(ctx, 1, PointLight(0, 0, 2)));
    EXPECT_EQ(ctx.ve.dwDeriveDirty, derive::kLightOrder) << "another class needs another program";
    EXPECT_EQ(ctx.ve.dwVeDirty, 0u);
}

// The classes by index are 0x1, 0x3, 0x2, 0x3, 0x1 and 0xF. Light 5 therefore comes first, 1 stays
// ahead of 3, and 0 ahead of 4.
TEST(Lights, SortsByFallingClassAndKeepsTheOrderOfEquals) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    const D3DLIGHT7 lights[] = {DirectionalLight(),  PointLight(1, 1, 0), SpotLight(0.5f, 1, 0),
                                PointLight(1, 2, 0), DirectionalLight(),  PointLight(0, 0, 2)};
    for (DWORD index = 0; index < std::size(lights); ++index) {
        ASSERT_TRUE(SetData(ctx, index, lights[index]));
        ASSERT_TRUE(SetLight(ctx, index, D3DHAL_SETLIGHT_ENABLE, nullptr));
    }
    SortActiveLights(ctx);
    EXPECT_EQ(Enabled(ctx), (std::vector<DWORD>{5, 1, 3, 2, 0, 4}));
    EXPECT_TRUE(ctx.ve.dwDeriveDirty & derive::kLights);
}

TEST(Lights, PacksWhatTheProgramOfEachClassReads) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    const struct {
        D3DLIGHT7 light;
        bool specular;
        // The expected vectors in output order, as member pointers into the record. Specular
        // appears only on request. Range and attenuation drop out for the point light whose
        // squared range overflows and whose single term is already in its colours.
        std::vector<Vector4 D3DLightRecord::*> packed;
    } cases[] = {
        {DirectionalLight(),
         false,
         {&D3DLightRecord::afViewDir, &D3DLightRecord::afAmbient, &D3DLightRecord::afDiffuse}},
        {DirectionalLight(),
         true,
         {&D3DLightRecord::afViewDir, &D3DLightRecord::afAmbient, &D3DLightRecord::afDiffuse,
          &D3DLightRecord::afSpecular}},
        {PointLight(1, 1, 0),
         false,
         {&D3DLightRecord::afViewPos, &D3DLightRecord::afAmbient, &D3DLightRecord::afDiffuse,
          &D3DLightRecord::afRange, &D3DLightRecord::afAtten}},
        {PointLight(2, 0, 0, 1e20f),
         true,
         {&D3DLightRecord::afViewPos, &D3DLightRecord::afAmbient, &D3DLightRecord::afDiffuse,
          &D3DLightRecord::afSpecular}},
        {SpotLight(0.5f, 1, 0),
         true,
         {&D3DLightRecord::afViewPos, &D3DLightRecord::afAmbient, &D3DLightRecord::afDiffuse,
          &D3DLightRecord::afSpecular, &D3DLightRecord::afRange, &D3DLightRecord::afSpot,
          &D3DLightRecord::afViewDir, &D3DLightRecord::afAtten}},
    };
    for (DWORD index = 0; const auto& [light, specular, packed] : cases) {
        SCOPED_TRACE(testing::Message{} << "case " << index);
        ASSERT_TRUE(SetData(ctx, index, light));
        const D3DLightRecord& record = ctx.lights.pLights[index++];
        std::array<Vector4, kMaxPackedLightVectors + 1> out{};
        const Vector4* const end = PackLight(record, out.data(), specular);
        // Must be fatal: the loop below indexes the output by the expected count.
        ASSERT_EQ(end - out.data(), std::ssize(packed));
        for (std::size_t i = 0; i < packed.size(); ++i)
            EXPECT_EQ(out[i], record.*packed[i]) << "vector " << i;
    }
    D3DLightRecord none{};
    Vector4 out;
    EXPECT_EQ(PackLight(none, &out, true), &out) << "a light without data packs nothing";
}

}  // namespace
