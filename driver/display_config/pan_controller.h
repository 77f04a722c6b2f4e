// Moves a visible window over a larger bounds rectangle as the pointer goes, in steps that the hardware can
// scan out from. The pointer may wander inside a hot rectangle without moving the window.
#pragma once

#include "display_config/mp_alloc.h"
#include "display_config/usage_params.h"

class PanController : public MpObject {
public:
    // The steps are at least 1, whatever the miniport reports. The type is pan_type::kNever.
    PanController(SIZEL sizlStep, const RECTL& rclVisible, const RECTL& rclBounds);

    // Each is false when refused, and then leaves the rectangles as they were.
    virtual bool SetPanType(ULONG ulType);
    virtual bool FollowPointer(POINTL ptl);
    virtual bool CenterOn(POINTL ptl);
    virtual bool SetVisibleSize(SIZEL sizl);
    virtual bool SetVisibleOrigin(POINTL ptl);

    const RECTL& Visible() const { return rclVisible_; }
    const RECTL& Bounds() const { return rclBounds_; }
    const RECTL& Hot() const { return rclHot_; }
    ULONG PanType() const { return ulType_; }

protected:
    // The variants are never deleted through the base.
    ~PanController() = default;

private:
    RECTL Aligned(const RECTL& rcl) const;
    RECTL HotRectFor(ULONG ulType, const RECTL& rclVisible) const;

    RECTL rclVisible_;
    RECTL rclBounds_;
    SIZEL sizlStep_;
    RECTL rclHot_;
    ULONG ulType_ = pan_type::kNever;
};

// A variant hands the visible rectangle on after every operation that the base carried out.
template <typename Keeper>
class KeepingPanController final : public PanController {
public:
    KeepingPanController(SIZEL sizlStep, const RECTL& rclVisible, const RECTL& rclBounds, Keeper keeper)
        : PanController{sizlStep, rclVisible, rclBounds}, keeper_{keeper} {}

    bool FollowPointer(POINTL ptl) override { return Pass(PanController::FollowPointer(ptl)); }
    bool CenterOn(POINTL ptl) override { return Pass(PanController::CenterOn(ptl)); }
    bool SetVisibleSize(SIZEL sizl) override { return Pass(PanController::SetVisibleSize(sizl)); }
    bool SetVisibleOrigin(POINTL ptl) override { return Pass(PanController::SetVisibleOrigin(ptl)); }

    const Keeper& Kept() const { return keeper_; }

private:
    bool Pass(bool bDone) {
        if (bDone) keeper_.Keep(Visible());
        return bDone;
    }

    Keeper keeper_;
};

// Keeps the window's top left corner, where the hardware starts to scan out.
struct PanOrigin {
    POINTL ptl;
    void Keep(const RECTL& rcl) { ptl = {rcl.left, rcl.top}; }
};

// Copies the window into the caller's rectangle.
struct RectangleCopy {
    RECTL* prcl;
    void Keep(const RECTL& rcl) { *prcl = rcl; }
};

// Instantiated once, with the base's code.
extern template class KeepingPanController<PanOrigin>;
extern template class KeepingPanController<RectangleCopy>;
using OriginPanController = KeepingPanController<PanOrigin>;
using RectanglePanController = KeepingPanController<RectangleCopy>;
