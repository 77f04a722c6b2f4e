/*
 * Exercises small core helpers: 64-bit time stamps held as two halves, string copies, rectangle
 * tests, alignment and an intrusive list. The tests share no state. Several fill their outputs
 * with a marker value before the call, so that the checks also catch a write that should not
 * happen. The list test builds one chain step by step, and each check depends on the edits before
 * it.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/align.h"
#include "core/rect.h"
#include "core/singly_linked_list.h"
#include "core/strings.h"
#include "core/timing.h"

namespace {

TEST(TimeStamps, SplitJoinAndSubtractWithABorrow) {
    LONGLONG ll = 0;
    MakeTimeStamp(&ll, 0x12345678, 0x9ABCDEF0);
    EXPECT_EQ(ll, 0x123456789ABCDEF0);
    MakeTimeStamp(nullptr, 1, 2);

    // The 7s are markers: with either output pointer null, the split must leave the other output
    // unwritten too.
    ULONG ulHigh = 7, ulLow = 7;
    SplitTimeStamp(ll, &ulHigh, nullptr);
    SplitTimeStamp(ll, nullptr, &ulLow);
    EXPECT_EQ(ulHigh, 7u);
    EXPECT_EQ(ulLow, 7u);
    SplitTimeStamp(ll, &ulHigh, &ulLow);
    EXPECT_EQ(ulHigh, 0x12345678u);
    EXPECT_EQ(ulLow, 0x9ABCDEF0u);

    // The low halves wrap, 0x10 - 0xFFFFFFF0 = 0x20, and the borrow brings the high half to 2 - 1
    // - 1 = 0.
    ComputeElapsedTime(1, 0xFFFFFFF0, 2, 0x10, &ulHigh, &ulLow);
    EXPECT_EQ(ulHigh, 0u);
    EXPECT_EQ(ulLow, 0x20u);
}

TEST(Strings, CopyTheirEndAndWidenWithTheSign) {
    std::array<WCHAR, 4> wide;
    wide.fill(u'?');
    // The literal is in two pieces because A is a hex digit and would otherwise extend the \xE9
    // escape. As a signed char 0xE9 is -23, which widens to 0xFFE9.
    AnsiToWide(wide.data(),
               "\xE9"
               "A");
    EXPECT_EQ(wide, (std::array<WCHAR, 4>{0xFFE9, u'A', 0, u'?'}));

    std::array<char, 4> narrow;
    narrow.fill('?');
    CopyAnsiString(narrow.data(),
                   "\xE9"
                   "A");
    EXPECT_EQ(narrow, (std::array<char, 4>{'\xE9', 'A', 0, '?'}));

    AnsiToWide(nullptr, "A");
    AnsiToWide(wide.data(), nullptr);
    CopyAnsiString(nullptr, "A");
    CopyAnsiString(narrow.data(), nullptr);
    EXPECT_EQ(wide[0], 0xFFE9);
    EXPECT_EQ(narrow[0], '\xE9');
}

TEST(Rectangles, ContainmentIncludesEqualEdgesAndComparesWithSign) {
    // The negative edges matter: compared as unsigned, -10 would be greater than 10.
    const RECTL outer = {-10, -10, 10, 10};
    EXPECT_TRUE(RectContainsRect(outer, outer));
    EXPECT_TRUE(RectContainsRect(outer, {-10, 0, 0, 10}));
    EXPECT_FALSE(RectContainsRect(outer, {-11, 0, 0, 10}));
    EXPECT_FALSE(RectContainsRect(outer, {0, 0, 11, 10}));
    EXPECT_FALSE(RectContainsRect({0, 0, 10, 10}, outer));
    EXPECT_EQ(AlignUp(5, 4), 8u);
    EXPECT_EQ(AlignUp(8, 4), 8u);
}

// Callers that go on after an empty result find its left and right, and the top and bottom only when the
// horizontal range was not empty.
TEST(Rectangles, AnIntersectionOfRectanglesThatOnlyTouchIsEmpty) {
    // No rectangle below has an edge at 99, so a 99 left in the result means that the field was
    // not written.
    constexpr LONG kUntouched = 99;
    const RECTL square = {0, 0, 10, 10};
    const struct {
        RECTL other;
        bool overlaps;
        RECTL result;
    } cases[] = {
        {{10, 0, 20, 10}, false, {10, kUntouched, 10, kUntouched}},
        {{0, 10, 10, 20}, false, {0, 10, 10, 10}},
        {{5, -5, 15, 5}, true, {5, 0, 10, 5}},
        {{2, 2, 3, 3}, true, {2, 2, 3, 3}},
    };
    for (const auto& [other, overlaps, result] : cases) {
        RECTL out = {kUntouched, kUntouched, kUntouched, kUntouched};
        EXPECT_EQ(IntersectRect(square, other, out), overlaps);
        EXPECT_EQ(out, result);
    }
}

// Records whose link is not named pNext, as a layout may fix it.
struct Chained {
    int iValue;
    Chained* pFollowing;
};
using ChainedList = SinglyLinkedList<Chained, &Chained::pFollowing>;

std::vector<int> ValuesOf(const ChainedList& list) {
    std::vector<int> values;
    for (const Chained& element : list) values.push_back(element.iValue);
    return values;
}

TEST(SinglyLinkedLists, EditTheOwnersPointerAtEitherEndAndInTheMiddle) {
    // The array owns the elements; the list only links them, so checks can compare addresses.
    std::array<Chained, 4> elements{{{1, nullptr}, {2, nullptr}, {3, nullptr}, {4, nullptr}}};
    Chained* pFirst = nullptr;
    ChainedList list{pFirst};
    EXPECT_EQ(list.Last(), nullptr);
    EXPECT_EQ(list.PopFront(), nullptr);

    list.PushFront(elements[1]);
    // Inserting after the last element appends: the chain grows as 2, then 2 4, 1 2 4 and 1 2 3 4.
    list.InsertAfter(list.Last(), elements[3]);
    list.PushFront(elements[0]);
    list.InsertAfter(&elements[1], elements[2]);
    EXPECT_EQ(ValuesOf(list), (std::vector{1, 2, 3, 4}));
    EXPECT_EQ(pFirst, &elements[0]);
    EXPECT_EQ(list.Find([](const Chained& element) { return element.iValue == 3; }), &elements[2]);
    EXPECT_EQ(list.Find([](const Chained& element) { return element.iValue == 5; }), nullptr);

    list.Remove(elements[3]);
    list.Remove(elements[3]);  // no longer there
    // With 4 gone, 3 is the last element and nothing follows it to be removed.
    EXPECT_EQ(list.RemoveAfter(&elements[2]), nullptr);
    EXPECT_EQ(list.RemoveAfter(&elements[0]), &elements[1]);
    EXPECT_EQ(ValuesOf(list), (std::vector{1, 3}));
    EXPECT_EQ(list.Last(), &elements[2]);

    // A loop may take out the element that it stands on.
    for (Chained& element : list) list.Remove(element);
    EXPECT_EQ(pFirst, nullptr);
}

}  // namespace
