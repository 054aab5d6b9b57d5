// versions_cost [FILES] [WORK]: what keeping the versions of replaced files costs, side by
// side in one process, on a generated tree of FILES files (default 20000, 50 to a folder)
// under WORK (default a fresh temporary folder).
//
// (a) A journaled run on an unchanged tree, with a versions folder of 1,000 run folders
//     whose expiry it checks, against the same run with expiry off (the run as it was
//     before versions: an unchanged tree replaces nothing, so it keeps nothing), each as
//     a share of a full walk.
// (b) A run replacing 1,000 files of 64 KiB, keeping their earlier copies (a link each),
//     against the same run replacing them without keeping (a file system that drops the
//     request to keep), so that any copy of data for the versions would show.
// Each figure is the median of five.
#include "Cost.h"
#include "engine/FileSync.h"
#include "engine/VersionFolders.h"
#include "watch/ChangeJournal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Cost;
using bench::measure;
using bench::median;

// Replaces files as the host does, but never keeps what it replaces: a run as it was
// before versions.
class NotKeeping : public platform::FileSystem {
  public:
    platform::CopyResult copyEntry(const platform::Folder& src, const std::string& name,
                                   const platform::FileFacts& listed, const platform::Folder& dst,
                                   const platform::CopyInto& into,
                                   const platform::CopyProgress& progress) override {
        platform::CopyInto plain = into;
        plain.keepReplaced = {};
        return FileSystem::copyEntry(src, name, listed, dst, plain, progress);
    }
};

void writeTree(const fs::path& top, long files, std::size_t size, int round) {
    const std::string filler(size, char('a' + round % 26));
    for (long i = 0; i < files; ++i) {
        const fs::path folder = top / std::to_string(i / 50);
        fs::create_directories(folder);
        std::ofstream(folder / ("file" + std::to_string(i))) << round << filler;
        // Newer at every round, whatever the clock's step.
        const auto when = fs::file_time_type::clock::now() + std::chrono::seconds(round);
        fs::last_write_time(folder / ("file" + std::to_string(i)), when);
    }
}

void print(const char* what, const Cost& c, const Cost& base, const char* baseName) {
    std::printf("%-52s %8.4f s CPU %8.4f s wall  %7.2f%% / %7.2f%% of %s\n", what, c.cpu, c.wall,
                100 * c.cpu / base.cpu, 100 * c.wall / base.wall, baseName);
}

} // namespace

int main(int argc, char** argv) {
    const long files = argc > 1 ? std::atol(argv[1]) : 20000;
    const fs::path work =
        argc > 2 ? fs::path(argv[2])
                 : fs::temp_directory_path() / ("versions-cost-" + std::to_string(::getpid()));
    if (files <= 0) {
        std::fprintf(stderr, "usage: versions_cost [FILES] [WORK]\n");
        return 2;
    }
    constexpr int kRounds = 5;

    // (a) The unchanged journaled run.
    const fs::path source = work / "a/source", destination = work / "a/destination";
    writeTree(source, files, 8, 0);
    FileSync::SyncFolder(source, destination);
    const std::int64_t now = std::time(nullptr);
    for (int i = 0; i < 1000; ++i)
        fs::create_directories(destination / ".pellmora-versions" /
                               FileSync::detail::RunFolderName(now - i * 600) / "kept");
    FileSync::RunOptions keeping, noExpiry;
    noExpiry.keepVersionsDays = 0;
    ChangeJournal journal;
    for (int settle = 0; settle < 2; ++settle)
        FileSync::SyncChanges(source, destination, &journal);
    std::vector<Cost> full, quiet, quietBefore;
    for (int round = 0; round < kRounds; ++round) {
        full.push_back(measure([&] { FileSync::SyncFolder(source, destination); }));
        quiet.push_back(measure([&] {
            FileSync::SyncChanges(source, destination, &journal, nullptr, {.options = keeping});
        }));
        quietBefore.push_back(measure([&] {
            FileSync::SyncChanges(source, destination, &journal, nullptr, {.options = noExpiry});
        }));
    }
    if (!journal.lastFullWalkReason().empty())
        std::fprintf(stderr, "versions_cost: the last journaled run walked everything: %s\n",
                     journal.lastFullWalkReason().c_str());
    const Cost f = median(full);
    std::printf("(a) %ld files; the versions folder holds 1,000 run folders\n", files);
    std::printf("%-52s %8.4f s CPU %8.4f s wall\n", "full walk, unchanged tree", f.cpu, f.wall);
    print("journaled run, unchanged, versions expired", median(quiet), f, "the full walk");
    print("journaled run, unchanged, no expiry (as before)", median(quietBefore), f,
          "the full walk");

    // (b) 1,000 files of 64 KiB replaced, kept or not.
    constexpr long kReplaced = 1000;
    constexpr std::size_t kSize = 64 * 1024;
    const fs::path bSource = work / "b/source";
    NotKeeping notKeeping;
    std::vector<Cost> kept, notKept;
    for (int round = 0; round < kRounds; ++round) {
        for (const bool keep : {true, false}) {
            const fs::path bDestination = work / "b" / (keep ? "kept" : "plain");
            fs::remove_all(bDestination);
            writeTree(bSource, kReplaced, kSize, 2 * round + 1);
            FileSync::SyncFolder(bSource, bDestination);
            writeTree(bSource, kReplaced, kSize, 2 * round + 2);
            FileSync::SyncReport report;
            const Cost c = measure([&] {
                if (keep)
                    FileSync::SyncFolder(bSource, bDestination, &report);
                else
                    FileSync::SyncFolder(bSource, bDestination, &report, {.fs = &notKeeping});
            });
            if (report.filesCopied != kReplaced || report.filesReplaced != (keep ? kReplaced : 0))
                std::fprintf(stderr, "versions_cost: copied %llu, kept %llu\n",
                             (unsigned long long)report.filesCopied,
                             (unsigned long long)report.filesReplaced);
            (keep ? kept : notKept).push_back(c);
        }
    }
    const Cost plain = median(notKept);
    std::printf("(b) %ld files of %zu KiB replaced\n", kReplaced, kSize / 1024);
    std::printf("%-52s %8.4f s CPU %8.4f s wall\n", "replacing without keeping (as before)",
                plain.cpu, plain.wall);
    print("replacing, each earlier copy kept", median(kept), plain, "without keeping");
    if (argc <= 2)
        fs::remove_all(work);
    return 0;
}
