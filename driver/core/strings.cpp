#include "core/strings.h"

namespace {

// Bytes from 0x80 are sign-extended: names stored that way must be found again.
template <typename Char>
void CopyString(Char* pTo, const char* pszFrom) {
    if (!pTo || !pszFrom) return;
    do {
        *pTo++ = static_cast<Char>(static_cast<signed char>(*pszFrom));
    } while (*pszFrom++ != '\0');
}

}  // namespace

void CopyAnsiString(char* pszTo, const char* pszFrom) {
    CopyString(pszTo, pszFrom);
}

void AnsiToWide(WCHAR* pwszTo, const char* pszFrom) {
    CopyString(pwszTo, pszFrom);
}
