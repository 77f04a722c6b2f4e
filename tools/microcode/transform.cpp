// The transform stage: every position goes to eye space and to the screen, every normal to eye space.
#include "tools/microcode/templates.h"

namespace microcode {
namespace {

constexpr ULONG kMatrixIndexMask = 31;

struct Blend {
    ULONG matrices;
    bool indexed;

    explicit Blend(const Name& name)
        : matrices{name.Count("WORLD") + name.Count("SKIN")}, indexed{name.Count("SKIN") != 0} {}

    bool IsWorldBlock() const { return matrices == 1 && !indexed; }
};

struct Attribute {
    ULONG input;
    Operand matrices;
    ULONG firstMatrix;
    ULONG rows;
};

constexpr Attribute kPositionAttribute{ve::input::kPosition, kPositionMatrices, ve_constant::kBlendMatrices,
                                       4};
constexpr Attribute kNormalAttribute{ve::input::kNormal, kNormalMatrices, ve_constant::kBlendNormalMatrices,
                                     3};

constexpr Operand kSource = kTemp[0];
constexpr Operand kBlended = kTemp[1];

Place Weight(ULONG vertex, ULONG index) {
    return Input(vertex, ve::input::kWeights).From(Component{index});
}

void AimAtIndexedMatrix(Assembler& a, const Attribute& attribute, ULONG indexByte) {
    a.Srl(kIntTemp2, kPackedBytes, 8 * indexByte);
    a.Andi(kIntTemp2, kIntTemp2, kMatrixIndexMask);
    a.Sll(kIntTemp2, kIntTemp2, 2);  // locations to addresses
    a.Set(kIntTemp, ConstantSlot(attribute.firstMatrix, X, 0).a);
    for (ULONG row = 0; row < attribute.rows; ++row) a.IAdd(kIntTemp, kIntTemp, kIntTemp2);
    a.Emit(ve::Mtc0(kIntTemp, ve::WordAOf(attribute.matrices.iNumber)));
}

// The last matrix gets the weight that the others leave. The vertex's last weight holds the index bytes.
void BlendToEyeSpace(Assembler& a, ULONG vertex, const Blend& blend, const Attribute& attribute) {
    const Operand weight = kScalar[0];
    const Operand weightLeft = kScalar[1];
    const ULONG last = blend.matrices - 1;
    Load(a, kSource, Input(vertex, attribute.input));
    if (blend.indexed) {
        Load(a, weight, LastWeight(vertex));
        a.Emit(ve::Mfc1(kPackedBytes, weight));
    }
    for (ULONG matrix = 0; matrix <= last; ++matrix) {
        const Operand term = matrix == 0 ? kBlended : kTemp[2];
        if (blend.indexed) AimAtIndexedMatrix(a, attribute, matrix);
        Transform(a, term, kSource, attribute.matrices, attribute.rows);
        if (matrix < last) {
            Load(a, weight, Weight(vertex, matrix));
            a.Sub(weightLeft, matrix == 0 ? kOnes : weightLeft, weight);
        }
        if (last > 0) a.Mul(term, term, matrix < last ? weight : weightLeft);
        if (matrix > 0) a.Add(kBlended, kBlended, term);
    }
}

void Project(Assembler& a, ULONG vertex, Operand position, ULONG toScreen) {
    const Operand rhw = kScalar[0];
    const Operand coordinate = kScalar[1];
    const Operand rows = Aim(a, Constant(toScreen));
    const Operand screen = Aim(a, Output(vertex, ve::output::kPosition).ByComponent());
    a.Dp4(rhw, position, rows);
    a.Rcp(rhw, rhw);
    for (ULONG component = X; component <= Z; ++component) {
        a.Dp4(coordinate, position, rows);
        a.Mul(screen, coordinate, rhw);
    }
    a.Mov(screen, rhw);
}

// The eye position is always kept: the key does not tell this stage whether a point's size will need it.
void TransformPosition(Assembler& a, ULONG vertex, const Blend& blend) {
    BlendToEyeSpace(a, vertex, blend, kPositionAttribute);
    Store(a, Output(vertex, kEyePositionOutput), kBlended);
    if (blend.IsWorldBlock()) {
        Project(a, vertex, kSource, ve_constant::kModelToScreen);
    } else {
        Project(a, vertex, kBlended, ve_constant::kEyeToScreen);
    }
}

void TransformNormals(Assembler& a, const Name& name, ULONG vertices) {
    for (ULONG vertex = 0; vertex < vertices; ++vertex) {
        BlendToEyeSpace(a, vertex, Blend{name}, kNormalAttribute);
        if (!name.Has("NO_NORMALIZE")) Normalize(a, kBlended);
        Store(a, Output(vertex, kEyeNormalOutput), kBlended);
    }
}

void TransformToClipSpace(Assembler& a, Place position) {
    Load(a, kSource, position);
    const Operand rows = Aim(a, Constant(ve_constant::kToClip));
    const Operand clip = Aim(a, Output(position.vertex, ve::hand_off::kClipPosition).ByComponent());
    for (ULONG component = X; component <= W; ++component) a.Dp4(clip, kSource, rows);
}

}  // namespace

void Positions(Assembler& a, const Name& name) {
    for (ULONG vertex = 0; vertex < name.Vertices(); ++vertex) TransformPosition(a, vertex, Blend{name});
}

void PositionsWithNormalsInWeights(Assembler& a, const Name& name) {
    Positions(a, name);
    for (ULONG vertex = 0; vertex < name.Vertices(); ++vertex) MoveNormalOutOfWeights(a, vertex);
}

// The pieces of a sized point work on the current vertex even where no loop head precedes them, and no
// other piece gives it the clip coordinates that user planes need.
void PointPosition(Assembler& a, const Name& name) {
    Positions(a, name);
    TransformToClipSpace(a, Output(0, kEyePositionOutput));
    a.Set(kNextBank, 0);
    BeginVertex(a);
}

void Normals(Assembler& a, const Name& name) {
    TransformNormals(a, name, name.Vertices());
}

// The name counts the new vertices, but the old ones have not been lit either.
void NormalsOfAllVertices(Assembler& a, const Name& name) {
    TransformNormals(a, name, name.Has("LINE") ? 2 : 3);
}

void ClipCoordinates(Assembler& a, const Name& name) {
    for (ULONG vertex = 0; vertex < name.Vertices(); ++vertex) {
        TransformToClipSpace(a, Output(vertex, kEyePositionOutput));
    }
    AddPlanes(a, ve::hand_off::plane::kFrustum);
}

// The colour stage's tail does not know the primitive, so it takes all three banks.
void LateClipCoordinates(Assembler& a, const Name& name) {
    for (ULONG vertex = 0; vertex < ve::kVertexBanks; ++vertex) {
        TransformToClipSpace(a, name.Has("MODELSPACE") ? Input(vertex, ve::input::kPosition)
                                                       : Output(vertex, kEyePositionOutput));
    }
    AddPlanes(a, ve::hand_off::plane::kFrustum);
}

void MeasureUserPlanes(Assembler& a, ULONG vertex, Operand planes, ULONG count) {
    Load(a, kSource, Output(vertex, ve::hand_off::kClipPosition).Reversed());
    const Operand distances = Aim(a, Output(vertex, ve::hand_off::kUserDistances));
    for (ULONG plane = 0; plane < count; ++plane) a.Dp4(distances, kSource, planes);
}

void UserClipDistances(Assembler& a, const Name& name) {
    const ULONG planes = name.Count("PLANE");
    for (ULONG vertex = 0; vertex < name.Vertices(); ++vertex)
        MeasureUserPlanes(a, vertex, kUserPlanes, planes);
    AddPlanes(a, ve::hand_off::plane::User(planes));
}

void StartLoop(Assembler& a, ULONG vertices) {
    a.Set(kNextBank, 0);
    RewindLights(a);
    a.Emit(ve::Jr(ve::kColourStageEntry));
    a.Set(kVerticesLeft, vertices);
}

void EnterColourStage(Assembler& a, const Name& name) {
    StartLoop(a, name.Vertices());
}

}  // namespace microcode
