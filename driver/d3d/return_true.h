// The do-nothing success that stands in the slots of operation and callback tables which have nothing to
// do for some variant.
#pragma once

template <typename Argument>
constexpr bool ReturnTrue(Argument&) {
    return true;
}
