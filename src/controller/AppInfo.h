#pragma once

// What the windows show about the program; the version and the site name come from the build.
inline constexpr char kAppTitle[] = "Pellmora";
inline constexpr char kSiteName[] = PELLMORA_SITE_NAME;
inline constexpr int kVersionMajor = PELLMORA_VERSION_MAJOR;
inline constexpr int kVersionMinor = PELLMORA_VERSION_MINOR;
inline constexpr int kVersionRevision = PELLMORA_VERSION_REVISION;
inline constexpr char kCopyright[] =
    "Copyright \u00a9 2026 The Pellmora developers. Free software under the MIT License.";
