/*
 * Matches whole words in underscored names and expands a pattern with braces into the full list of
 * names. The digit and vertex counts all rest on the one test for words between underscores.
 * Expansion cuts the pattern into parts, fills in one brace at a time, and joins the parts at the
 * end.
 */
#include "tools/microcode/name.h"

#include <numeric>

namespace microcode {
namespace {

using Strings = std::vector<std::string>;

Strings Split(std::string_view text, std::string_view separators) {
    // Empty parts are kept, so an alternative may be empty and the braces stay at odd indices.
    Strings parts(1);
    for (const char c : text) {
        if (separators.find(c) == std::string_view::npos) {
            parts.back() += c;
        } else {
            parts.emplace_back();
        }
    }
    return parts;
}

}  // namespace

bool Name::Has(std::string_view words) const {
    return ('_' + text + '_').find('_' + std::string{words} + '_') != std::string::npos;
}

ULONG Name::Count(std::string_view unit) const {
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (Has(digit + std::string{unit})) return digit - '0';
    }
    return 0;
}

ULONG Name::Vertices() const {
    if (Count("VERTEX")) return Count("VERTEX");
    if (Has("TRI") || Has("THREE_VERTICES")) return 3;
    if (Has("LINE") || Has("TWO_VERTICES")) return 2;
    return 1;
}

std::vector<Name> Expand(std::string_view pattern, std::vector<int> order) {
    const Strings parts = Split(pattern, "{}");  // fixed text and braces in turn
    if (order.empty()) {
        order.resize(parts.size() / 2);
        std::iota(order.begin(), order.end(), 1);
    }
    std::vector<Strings> combinations{parts};
    for (const int brace : order) {
        // "A_{B,C}{,_D}" splits into "A_", "B,C", "", ",_D" and "", so brace 2 is part 3. A brace
        // left out of a given `order` would keep its commas in the name.
        const int part = 2 * brace - 1;
        std::vector<Strings> expanded;
        for (const Strings& combination : combinations) {
            for (const std::string& alternative : Split(parts[part], ",")) {
                expanded.push_back(combination);
                expanded.back()[part] = alternative;
            }
        }
        combinations = expanded;
    }
    std::vector<Name> names;
    names.reserve(combinations.size());
    for (const Strings& combination : combinations) {
        names.push_back({std::accumulate(combination.begin(), combination.end(), std::string{})});
    }
    return names;
}

}  // namespace microcode
