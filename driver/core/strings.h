// Copies of 8-bit strings, for registry names and the texts of escapes.
#pragma once

#include "platform/types.h"

// Both copy the terminating zero too, and do nothing when either pointer is null.
void CopyAnsiString(char* pszTo, const char* pszFrom);
void AnsiToWide(WCHAR* pwszTo, const char* pszFrom);
