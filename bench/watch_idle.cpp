// watch_idle [SECONDS] [FOLDER]: keeps a folder watch open with no change for SECONDS
// (default 60), then stops it, and prints the processor time the process used meanwhile as
// a share of one core. FOLDER defaults to a fresh temporary folder. What an idle watch in
// the window costs, without the window: pending-event processing only counts the slices.
#include "watch/FileDetect.h"

#include "platform/RunChannel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>

namespace {

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: watch_idle [SECONDS] [FOLDER]\n");
        return 2;
    }
    std::string folder;
    bool madeFolder = false;
    if (argc > 2) {
        folder = argv[2];
    } else {
        folder = (std::filesystem::temp_directory_path() / "pellmora-watch-idle-XXXXXX").string();
        if (!::mkdtemp(folder.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        madeFolder = true;
    }

    using Clock = std::chrono::steady_clock;
    long slices = 0;
    Clock::time_point start;
    double cpuAtStart = 0;
    bool failed = false;

    // The watch's boxes and event slices come here, as they would to the window.
    class Channel : public platform::RunChannel {
      public:
        Channel(double seconds, long& slices, Clock::time_point& start, double& cpuAtStart,
                bool& failed)
            : seconds_(seconds), slices_(slices), start_(start), cpuAtStart_(cpuAtStart),
              failed_(failed) {}
        void MsgBox(const std::string& text) override {
            // The start box closes at once; the clock starts when the folder is watched.
            if (text.starts_with("Beginning watching")) {
                start_ = Clock::now();
                cpuAtStart_ = cpuSeconds();
            } else {
                std::fprintf(stderr, "watch_idle: unexpected message: %s\n", text.c_str());
                failed_ = true;
            }
        }
        void DoEvents() override {
            ++slices_;
            // The stop itself lets pending events through once more; one stop is enough.
            if (!stopping_ && Clock::now() - start_ >= std::chrono::duration<double>(seconds_)) {
                stopping_ = true;
                FileDetect::StopWatching(*this);
            }
        }

      private:
        double seconds_;
        long& slices_;
        Clock::time_point& start_;
        double& cpuAtStart_;
        bool& failed_;
        bool stopping_ = false;
    } channel(seconds, slices, start, cpuAtStart, failed);

    FileDetect::WatchFolder(folder, channel);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuAtStart;
    if (madeFolder)
        std::filesystem::remove(folder);
    if (failed)
        return 1;

    std::printf("watched %s for %.1f s: %ld slices, %.1f ms processor time (user+system), "
                "%.4f%% of one core\n",
                folder.c_str(), wall, slices, cpu * 1000, 100 * cpu / wall);
    return 0;
}
