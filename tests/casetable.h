// Tables of cases for the tests, and how the tests are named.
//
// Names: a suite names the unit it tests: a function of the form engine by
// its own name (infld, cyclefld, WrtField), anything else in CamelCase
// (KeyDecode, Sequencer, Program). Where a suite's tests share a fixture
// that starts them somewhere, the suite adds where (ProgramFromPageOne). A
// test's name says the behaviour it checks, in CamelCase
// (TabOnTheLastFieldGoesToTheFirst), never how the test goes about it.
//
// Cases: a case is a struct that starts with its `name`, then holds what is
// given, then what must come of it. Where that is one thing each, they are
// `in` and `want`: CASE<IN, WANT> is that struct, and a case of it without a
// name is known by its input. forcases() runs a check on every case of a
// table, each under its place in the table and its name, so that a failure
// says which case it is; expectcases() checks a function of `in` against
// `want`.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

template <class IN, class WANT>
struct CASE {
    const char* name = nullptr;
    IN in{};
    WANT want{};
};

// What a case is called in a failure: its name, else its input, else
// nothing (its place in the table says which it is).
template <class C>
std::string casename(const C& c)
{
    if constexpr (requires { c.name; }) {
        if (c.name != nullptr)
            return c.name;
    }
    if constexpr (requires { c.in; })
        return testing::PrintToString(c.in);
    return "";
}

// Calls check(c) on every case c of the table, each under the trace of its
// name and its place in the table. An ASSERT in check ends only its case.
template <class TABLE, class CHECK>
void forcases(const TABLE& table, CHECK check)
{
    size_t at = 0;
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << "case " << at++ << ": " << casename(c));
        check(c);
    }
}

// Expects fn(c.in) == c.want for every case c of the table.
template <class TABLE, class FN>
void expectcases(const TABLE& table, FN fn)
{
    forcases(table, [&](const auto& c) { EXPECT_EQ(fn(c.in), c.want); });
}
