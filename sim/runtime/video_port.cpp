/*
 * Plays the runtime's part in the life of a video port: asks whether it can be created, creates
 * it, starts, updates, flips and stops it, and destroys it at the end. local_ is the state shared
 * with the driver, and Call() puts its address into the data of callbacks that have a place for
 * it. Update() refills local_ and the surface lists behind it, and Stop() sends the information
 * that the last Update() left there.
 */
#include "sim/runtime/video_port.h"

#include <algorithm>

namespace sim {

DDVIDEOPORTDESC VideoPort::Describe(DWORD fieldWidth, DWORD fieldHeight, DWORD connection) {
    constexpr DWORD kPortWidth = 8;
    DDVIDEOPORTDESC description{};
    description.dwSize = sizeof description;
    description.dwFieldWidth = fieldWidth;
    description.dwFieldHeight = fieldHeight;
    description.VideoPortType = {sizeof(DDVIDEOPORTCONNECT), kPortWidth, DDVPTYPE_CCIR656, connection, 0};
    return description;
}

// A driver that does not handle the creation leaves it to the runtime, which then has the port.
VideoPort::VideoPort(DirectDraw& directDraw, const DDVIDEOPORTDESC& description)
    : directDraw_{directDraw}, description_{description} {
    local_.lpDD = directDraw_.Local();
    local_.ddvpDesc = description_;
    DD_CANCREATEVPORTDATA ask{};
    ask.lpDDVideoPortDesc = &description_;
    creation_ = directDraw_.Call(Callbacks().CanCreateVideoPort, ask);
    // Only a handled refusal ends the attempt. A driver that does not handle the question is still
    // asked to create the port.
    if (creation_.handled && creation_.code != DD_OK) return;

    DD_CREATEVPORTDATA create{};
    create.lpDDVideoPortDesc = &description_;
    create.lpVideoPort = &local_;
    creation_ = directDraw_.Call(Callbacks().CreateVideoPort, create);
    created_ = !creation_.handled || creation_.code == DD_OK;
}

VideoPort::~VideoPort() {
    // created_ is false after a refusal at either step, and then there is nothing to give back.
    if (!created_) return;
    DD_DESTROYVPORTDATA destroy{};
    Call(Callbacks().DestroyVideoPort, destroy);
}

std::vector<DD_SURFACE_INT> VideoPort::Names(const std::vector<DdSurface*>& surfaces) {
    std::vector<DD_SURFACE_INT> names;
    names.reserve(surfaces.size());
    for (DdSurface* surface : surfaces) names.push_back({surface});
    return names;
}

Answer VideoPort::Update(DWORD flags, const DDVIDEOPORTINFO& info, const std::vector<DdSurface*>& video,
                         const std::vector<DdSurface*>& vbi, std::optional<DWORD> count,
                         std::optional<DWORD> vbiCount) {
    // local_ and the lists below hold pointers into these two vectors, so they are members that
    // outlast the call, and they must be complete before an address is taken.
    video_ = Names(video);
    vbi_ = Names(vbi);
    videoList_.clear();
    vbiList_.clear();
    // The name of a null surface has no lpLcl and becomes a null entry, which keeps the positions
    // of the others.
    for (DD_SURFACE_INT& name : video_) videoList_.push_back(name.lpLcl ? &name : nullptr);
    for (DD_SURFACE_INT& name : vbi_) vbiList_.push_back(name.lpLcl ? &name : nullptr);

    local_.ddvpInfo = info;
    local_.ddvpInfo.dwSize = sizeof info;
    local_.lpSurface = video_.empty() ? nullptr : &video_.front();
    local_.lpVBISurface = vbi_.empty() ? nullptr : &vbi_.front();
    // The count given may differ from the list's length. Two surfaces with a count of 3 make a
    // list of three entries, the last one null; with a count of 1 both entries stay and the driver
    // is told 1.
    local_.dwNumAutoflip = count.value_or(video.size());
    local_.dwNumVBIAutoflip = vbiCount.value_or(vbi.size());
    // A list always has as many entries as its count says, some of them perhaps null.
    videoList_.resize(std::max<std::size_t>(videoList_.size(), local_.dwNumAutoflip));
    vbiList_.resize(std::max<std::size_t>(vbiList_.size(), local_.dwNumVBIAutoflip));

    DD_UPDATEVPORTDATA update{};
    update.lplpDDSurface = videoList_.empty() ? nullptr : videoList_.data();
    update.lplpDDVBISurface = vbiList_.empty() ? nullptr : vbiList_.data();
    update.lpVideoInfo = &local_.ddvpInfo;
    update.dwFlags = flags;
    update.dwNumAutoflip = local_.dwNumAutoflip;
    update.dwNumVBIAutoflip = local_.dwNumVBIAutoflip;
    return Call(Callbacks().UpdateVideoPort, update);
}

Answer VideoPort::Stop() {
    DD_UPDATEVPORTDATA update{};
    update.lpVideoInfo = &local_.ddvpInfo;
    update.dwFlags = DDRAWI_VPORTSTOP;
    return Call(Callbacks().UpdateVideoPort, update);
}

Answer VideoPort::Flip(DdSurface& current, DdSurface& target) {
    DD_FLIPVPORTDATA flip{};
    flip.lpSurfCurr = &current;
    flip.lpSurfTarg = &target;
    return Call(Callbacks().FlipVideoPort, flip);
}

}  // namespace sim
