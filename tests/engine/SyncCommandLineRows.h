#pragma once

// What pellmora-sync answers alike on Linux and on Windows, as rows for
// CheckCommandLineTable: wrong usage, help and version, empty and identical folders, and
// runs of a source that holds two files, 8 bytes between them. Each system's test adds the
// rows whose answers are its own, and gives the stand-ins: <src>; <dst>, a folder of its own
// for each row, not there before it; <sep>, the separator; <a> and <sub/b>, the two files as
// -v lists them.

#include "RunProgram.h"

#include <string>
#include <vector>

namespace synccli {

struct Row {
    std::vector<std::string> args;
    testsupport::ExitCode exitCode;
    std::string out, err;
    bool makesDestination;
};

// What follows the message of a call that is used wrongly.
inline const std::string kTryHelp = "Try 'pellmora-sync --help' for more information.\n";

inline std::vector<Row> CommonRows() {
    const std::string help = "Usage: pellmora-sync [OPTION]... [--] SOURCE DESTINATION\n...";
    return {
        // Wrong usage: what is wrong, then where to read more.
        {{}, 2, "", "pellmora-sync: missing source and destination operands\n" + kTryHelp, false},
        {{"<src>"},
         2,
         "",
         "pellmora-sync: missing destination operand after \"<src>\"\n" + kTryHelp,
         false},
        {{"--frobnicate", "<src>", "<dst>"},
         2,
         "",
         "pellmora-sync: unknown option --frobnicate\n" + kTryHelp,
         false},
        {{"-nx", "<src>", "<dst>"}, 2, "", "pellmora-sync: unknown option -x\n" + kTryHelp, false},
        {{"--dry-run=yes", "<src>", "<dst>"},
         2,
         "",
         "pellmora-sync: option --dry-run takes no value\n" + kTryHelp,
         false},
        {{"-h"}, 0, help, "", false},
        {{"<src>", "--help", "<dst>"}, 0, help, "", false},
        {{"--version"}, 0, "pellmora-sync 1.0.0\n", "", false},
        // Folders that cannot be used: the side and the path, before anything is made.
        {{"", "<dst>"}, 2, "", "pellmora-sync: the SOURCE operand is empty\n" + kTryHelp, false},
        {{"--every", "1s", "--", "", "<dst>"},
         2,
         "",
         "pellmora-sync: the SOURCE operand is empty\n" + kTryHelp,
         false},
        {{"<src>", ""},
         2,
         "",
         "pellmora-sync: the DESTINATION operand is empty\n" + kTryHelp,
         false},
        {{"<src>", "<src>"},
         1,
         "",
         "pellmora-sync: the destination folder \"<src>\" is the source folder \"<src>\": nothing "
         "can be copied\n",
         false},
        {{"<src>", "<src><sep>sub<sep>.."},
         1,
         "",
         "pellmora-sync: the destination folder \"<src><sep>sub<sep>..\" is the source folder "
         "\"<src>\": nothing can be copied\n",
         false},
        // Runs: the summary, the files listed with -v and --dry-run, nothing with -q.
        {{"<src>", "<dst>"}, 0, "Copied 2 files (8 bytes).\n", "", true},
        {{"-v", "<src>", "<dst>"}, 0, "<a>\n<sub/b>\nCopied 2 files (8 bytes).\n", "", true},
        {{"--verbose", "-q", "<src>", "<dst>"}, 0, "", "", true},
        {{"<src>", "<dst>", "--quiet"}, 0, "", "", true},
        {{"-n", "<src>", "<dst>"}, 0, "<a>\n<sub/b>\nWould copy 2 files (8 bytes).\n", "", false},
        {{"-nq", "<src>", "<dst>"}, 0, "", "", false},
    };
}

} // namespace synccli
