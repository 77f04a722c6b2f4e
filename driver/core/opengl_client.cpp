#include "core/opengl_client.h"

// TODO: the OpenGL answers and the client services. Until then every one is refused.
ULONG OpenGlCommand(PDEV&, const EscapeCall&) {
    return 0;
}
ULONG OpenGlGetInfo(PDEV&, const EscapeCall&) {
    return 0;
}
ULONG OglOpenClient(PDEV&, const EscapeCall&) {
    return 0;
}
ULONG OglCloseClient(PDEV&, const EscapeCall&) {
    return 0;
}
ULONG OglAllocBuffer(PDEV&, const EscapeCall&) {
    return 0;
}
ULONG OglFreeBuffer(PDEV&, const EscapeCall&) {
    return 0;
}
ULONG OglAcquireChunk(PDEV&, const EscapeCall&) {
    return 0;
}
ULONG OglReleaseChunk(PDEV&, const EscapeCall&) {
    return 0;
}
ULONG OglSubmit(PDEV&, const EscapeCall&) {
    return 0;
}
ULONG OglWaitStream(PDEV&, const EscapeCall&) {
    return 0;
}
ULONG OglLoadRegisterLists(PDEV&, const EscapeCall&) {
    return 0;
}
ULONG OglFlushAndSync(PDEV&, const EscapeCall&) {
    return 0;
}
ULONG OglGetAgpBases(PDEV&, const EscapeCall&) {
    return 0;
}
