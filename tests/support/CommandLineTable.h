#pragma once

// A program checked against a table of argument lists and what it answers to each: its exit
// status and both output streams. The tests of pellmora-sync and of pellmora share it, on
// both systems, so that each table holds only its rows.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Stand-ins in a row (such as "<src>") for what is known only when the row runs.
using Tokens = std::vector<std::pair<std::string, std::string>>;

inline std::string Replaced(std::string text, const Tokens& tokens) {
    for (const auto& [token, value] : tokens)
        for (std::size_t at; (at = text.find(token)) != std::string::npos;)
            text.replace(at, token.size(), value);
    return text;
}

// `expected` in full, or only its start when it ends with "...".
inline void ExpectOutput(const std::string& actual, const std::string& expected,
                         const std::string& row) {
    if (expected.size() >= 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
        EXPECT_EQ(actual.rfind(expected.substr(0, expected.size() - 3), 0), 0u) << row << "\n"
                                                                                << actual;
    } else {
        EXPECT_EQ(actual, expected) << row;
    }
}

// Runs the program once per row of `rows` and checks what it answered. A row has `args`,
// `exitCode`, and `out` and `err` (see ExpectOutput). `tokensFor(n)` gives row n's (from 1)
// stand-ins, replaced in its arguments and in both texts; `run(args)` runs the program and
// returns its `exitCode`, `out` and `err`; `more(row, n, shown)` checks whatever else the
// row says, `shown` naming the row in messages.
template <typename Rows, typename TokensFor, typename Run, typename More>
void CheckCommandLineTable(const Rows& rows, TokensFor tokensFor, Run run, More more) {
    int n = 0;
    for (const auto& row : rows) {
        ++n;
        const Tokens tokens = tokensFor(n);
        std::vector<std::string> args;
        std::string shown = "row " + std::to_string(n) + ":";
        for (const auto& a : row.args) {
            args.push_back(Replaced(a, tokens));
            shown += " [" + a + "]";
        }
        const auto o = run(args);
        EXPECT_EQ(o.exitCode, row.exitCode) << shown << "\n" << o.err;
        ExpectOutput(o.out, Replaced(row.out, tokens), shown);
        ExpectOutput(o.err, Replaced(row.err, tokens), shown);
        more(row, n, shown);
    }
}

template <typename Rows, typename Run> void CheckCommandLineTable(const Rows& rows, Run run) {
    CheckCommandLineTable(
        rows, [](int) { return Tokens(); }, run, [](const auto&, int, const std::string&) {});
}

} // namespace testsupport
