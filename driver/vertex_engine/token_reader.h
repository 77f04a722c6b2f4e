// Walks through tokens that an application supplied, and never beyond them.
#pragma once

#include <span>

#include "platform/types.h"

class TokenReader {
public:
    explicit TokenReader(std::span<const DWORD> tokens) : rest_{tokens} {}

    // The next tokens, or null if there are not as many.
    const DWORD* Take(ULONG cTokens = 1) {
        if (cTokens > rest_.size()) return nullptr;
        const DWORD* const pdwFirst = rest_.data();
        rest_ = rest_.subspan(cTokens);
        return pdwFirst;
    }

    // False, and nothing skipped, if there are not as many.
    bool Skip(ULONG cTokens) {
        if (cTokens > rest_.size()) return false;
        rest_ = rest_.subspan(cTokens);
        return true;
    }

private:
    std::span<const DWORD> rest_;
};
