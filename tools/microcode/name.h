// A piece's name, whose words between the underscores are the parameters of its template.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/integers.h"

namespace microcode {

struct Name {
    std::string text;
    ULONG id = 0;

    // `words` may be several, such as "NO_NORMALIZE".
    bool Has(std::string_view words) const;

    // The digit of a word such as "3WORLD", or 0.
    ULONG Count(std::string_view unit) const;

    // How many vertices the piece works on, however its family says so.
    ULONG Vertices() const;
};

// Expands braces of alternatives, as in "A_{B,C}{,_D}". The last brace varies fastest, unless `order`
// lists the braces, counted from 1, from the slowest to the fastest.
std::vector<Name> Expand(std::string_view pattern, std::vector<int> order);

}  // namespace microcode
