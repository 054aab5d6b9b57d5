// journal_tick [FILES] [WORK]: what a timer run costs with the change journal against a full
// walk, side by side in one process, on a generated tree of FILES files (default 200000,
// 50 to a folder, folders three levels deep) under WORK (default a fresh temporary folder;
// an existing tree there of the same size is reused).
//
// Printed, each the median of three: the CPU (user + system) and wall time of a full walk
// and of a journaled run on an unchanged tree, and of both after a file was rewritten in 1%
// of the folders; the time and memory it took to set up the watches (the first journaled
// run, which walks everything), the number of watches, and the kernel's memory for them
// (its slab caches of inotify marks and of their connectors).
#include "Cost.h"
#include "engine/FileSync.h"
#include "watch/ChangeJournal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Cost;
using bench::measure;
using bench::median;

// kB of the process's resident memory.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// The kernel's memory for inotify watches: one mark per watch and one connector per watched
// inode, each in its slab cache. Most kernels merge these small caches with others of the same
// size, so /proc/slabinfo does not list them; /sys/kernel/slab/<name> still leads to the
// merged cache, whose object count then moves with its other users too (a delta over 20,000
// watches is theirs by far). -1 when neither place can be read.
long long slabBytes(const std::string& cache) {
    const fs::path sys = fs::path("/sys/kernel/slab") / cache;
    long long objects = -1, size = -1;
    if (std::ifstream(sys / "objects") >> objects && std::ifstream(sys / "slab_size") >> size)
        return objects * size;
    std::ifstream slab("/proc/slabinfo");
    std::string line;
    while (std::getline(slab, line)) {
        if (line.rfind(cache + " ", 0) != 0)
            continue;
        std::istringstream fields(line);
        std::string name;
        long long active = 0, total = 0;
        fields >> name >> active >> total >> size;
        return active * size;
    }
    return -1;
}

struct KernelMemory {
    long long marks = -1, connectors = -1;
};

KernelMemory watchKernelMemory() {
    return {slabBytes("inotify_inode_mark"), slabBytes("fsnotify_mark_connector")};
}

std::string kernelDelta(long long before, long long after) {
    if (before < 0 || after < 0)
        return "unknown";
    return std::to_string((after - before) / 1024) + " kB";
}

// The watches this process holds, as the kernel lists them in the fdinfo of its inotify
// descriptors (one "inotify wd:" line each).
long kernelWatches() {
    long n = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fdinfo", error)) {
        std::ifstream info(entry.path());
        std::string line;
        while (std::getline(info, line))
            n += line.rfind("inotify wd:", 0) == 0;
    }
    return n;
}

std::vector<fs::path> makeTree(const fs::path& source, long files) {
    std::vector<fs::path> folders;
    const long perFolder = 50;
    const long count = (files + perFolder - 1) / perFolder;
    for (long f = 0; f < count; ++f)
        folders.push_back(source / std::to_string(f % 20) / std::to_string(f / 20 % 20) /
                          std::to_string(f));
    const bool made = fs::exists(source / ".complete");
    if (!made) {
        long left = files;
        for (const fs::path& folder : folders) {
            fs::create_directories(folder);
            for (long i = 0; i < perFolder && left > 0; ++i, --left)
                std::ofstream(folder / ("file" + std::to_string(i))) << i;
        }
        std::ofstream(source / ".complete") << files;
    }
    return folders;
}

void printCost(const char* what, const Cost& c, const Cost& full) {
    std::printf("%-44s %9.3f s CPU %9.3f s wall   %6.2f%% / %6.2f%% of the full walk\n", what,
                c.cpu, c.wall, 100 * c.cpu / full.cpu, 100 * c.wall / full.wall);
}

} // namespace

int main(int argc, char** argv) {
    const long files = argc > 1 ? std::atol(argv[1]) : 200000;
    const fs::path work =
        argc > 2 ? fs::path(argv[2])
                 : fs::temp_directory_path() / ("journal-tick-" + std::to_string(files));
    if (files <= 0) {
        std::fprintf(stderr, "usage: journal_tick [FILES] [WORK]\n");
        return 2;
    }
    const fs::path source = work / "source", destination = work / "destination";
    std::fprintf(stderr, "journal_tick: making %ld files in %s\n", files, source.c_str());
    const std::vector<fs::path> folders = makeTree(source, files);
    FileSync::SyncFolder(source, destination);
    std::fprintf(stderr, "journal_tick: measuring\n");

    auto changeOnePercent = [&, round = 0]() mutable {
        ++round;
        for (std::size_t i = 0; i < folders.size(); i += 100)
            std::ofstream(folders[i] / "file0") << "changed " << round;
    };

    // Setting up: the first journaled run walks everything and watches every folder.
    ChangeJournal journal;
    const long rssBefore = residentKb();
    const KernelMemory slabBefore = watchKernelMemory();
    const Cost setUp = measure([&] { FileSync::SyncChanges(source, destination, &journal); });
    const long rssAfter = residentKb();
    const KernelMemory slabAfter = watchKernelMemory();
    FileSync::SyncChanges(source, destination, &journal); // settles the first run's own writes

    std::vector<Cost> full, quiet, fullChanged, journalChanged;
    for (int round = 0; round < 3; ++round) {
        full.push_back(measure([&] { FileSync::SyncFolder(source, destination); }));
        quiet.push_back(measure([&] { FileSync::SyncChanges(source, destination, &journal); }));
        changeOnePercent();
        fullChanged.push_back(measure([&] { FileSync::SyncFolder(source, destination); }));
        // The full walk's copies and this round's changes, heard of by the journal.
        FileSync::SyncChanges(source, destination, &journal);
        FileSync::SyncChanges(source, destination, &journal);
        changeOnePercent();
        journalChanged.push_back(
            measure([&] { FileSync::SyncChanges(source, destination, &journal); }));
        FileSync::SyncChanges(source, destination, &journal);
    }
    if (!journal.lastFullWalkReason().empty())
        std::fprintf(stderr, "journal_tick: the last run walked everything: %s\n",
                     journal.lastFullWalkReason().c_str());

    const Cost f = median(full), fc = median(fullChanged);
    std::printf("%ld files in %zu folders (%zu changed per round)\n", files, folders.size(),
                (folders.size() + 99) / 100);
    std::printf("%-44s %9.3f s CPU %9.3f s wall\n", "full walk, unchanged tree", f.cpu, f.wall);
    printCost("journaled run, unchanged tree", median(quiet), f);
    std::printf("%-44s %9.3f s CPU %9.3f s wall\n", "full walk, 1% of the folders changed", fc.cpu,
                fc.wall);
    printCost("journaled run, 1% of the folders changed", median(journalChanged), fc);
    std::printf("set-up (first journaled run, a full walk)     %9.3f s CPU %9.3f s wall\n",
                setUp.cpu, setUp.wall);
    std::printf("watches %zu (the kernel lists %ld); user memory +%ld kB; kernel memory: "
                "marks %s, connectors %s\n",
                journal.watches(), kernelWatches(), rssAfter - rssBefore,
                kernelDelta(slabBefore.marks, slabAfter.marks).c_str(),
                kernelDelta(slabBefore.connectors, slabAfter.connectors).c_str());
    return 0;
}
