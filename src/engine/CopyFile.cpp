#include "engine/CopyFile.h"

#include "engine/Compare.h"

namespace FileSync::detail {

using namespace platform;

namespace {

// A file that keeps changing while it is copied (a log being written, say) is tried this
// many times in one run before it is reported.
constexpr int kCopyAttempts = 4;

} // namespace

bool copyFile(FileSystem& fs, RunReport& report, bool dryRun, const Folder& src,
              const std::string& name, const FileFacts& listed, const Place& dst,
              const CopyInto& into, const std::string& srcPath) {
    if (dryRun) {
        // A file the real run could not read is reported as it would report it.
        if (const std::error_code ec = fs.checkReadable(src, name); ec && !IsGone(ec))
            report.fail(srcPath + name, ec);
        else if (!ec)
            report.copied(srcPath + name, listed.size);
        return false;
    }
    report.beginCopy();
    auto progress = [&](std::uint64_t done) { report.copying(done, listed.size); };
    CopyResult result;
    int attempts = 0;
    do {
        report.beginAttempt();
        result = fs.copyEntry(src, name, listed, dst.folder, into, progress);
        report.endAttempt();
    } while (result.error == CopyErrc::SourceChanged && ++attempts < kCopyAttempts);
    report.endCopy();

    if (!result.error) {
        if (result.keptReplaced)
            report.replaced();
        report.copied(srcPath + name, result.source.size);
        if (result.storedModifiedSeconds != result.source.modifiedSeconds &&
            !keptAsStored(result.source.modifiedSeconds, result.storedModifiedSeconds,
                          fs.timeLimits(dst.folder)))
            report.fail(srcPath + name, Reason::TimeNotKept());
        return true;
    }
    const std::error_code& ec = result.error;
    // A file deleted since the listing has nothing left to back up.
    FileFacts now;
    if (IsGone(ec) && IsGone(fs.stat(src, name, now)))
        return false;
    if (ec == CopyErrc::SourceChanged) {
        report.fail(srcPath + name, Reason::KeptChanging(kCopyAttempts));
    } else if (result.step == CopyStep::KeepReplaced) {
        report.destinationError(ec);
        report.fail(srcPath + name, Reason::VersionNotKept(ec));
    } else if (ec == CopyErrc::LinksUnsupported) {
        report.fail(srcPath + name, ec);
    } else if (result.step == CopyStep::NameDestination &&
               ec == std::errc::operation_not_permitted && !fs.stat(dst.folder, name, now)) {
        // A name the volume holds already, yet cannot be replaced: another user's entry in
        // a folder whose sticky bit keeps it his.
        report.fail(srcPath + name, Reason::NameHeldByOther(ec));
    } else if (result.step == CopyStep::NameDestination && IsRefusedName(ec)) {
        report.fail(srcPath + name, Reason::NameRefused(ec));
    } else if (result.step != CopyStep::ReadSource) {
        report.destinationError(ec);
        report.fail(srcPath + name, Reason::CannotWrite(dst.path + name, ec));
    } else {
        report.fail(srcPath + name, ec);
    }
    return false;
}

} // namespace FileSync::detail
