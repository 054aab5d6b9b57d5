#pragma once

#include "TestTree.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

// An ext4 volume in an image file of the test's tree, mounted through a loop device at
// a folder of the tree, and unmounted (and mounted again) as a disk is unplugged.
class LoopVolume {
  public:
    // `mkfsOptions` go to mkfs.ext4 (say "-I 128" for inodes without room for late times).
    LoopVolume(const TestTree& t, const std::string& name, const std::string& mkfsOptions = "")
        : image_(t.path(name + ".img")), mountPoint_(t.folder(name)) {
        if (::geteuid() != 0) {
            why_ = "mounting a volume needs root";
            return;
        }
        const std::string make = "truncate -s 32M '" + image_ + "' && mkfs.ext4 -q " + mkfsOptions +
                                 " '" + image_ + "' 2>/dev/null";
        if (std::system(make.c_str()) != 0 || !mount())
            why_ = "this machine cannot make and mount an ext4 image (loop devices)";
    }
    ~LoopVolume() { unmount(); }
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;

    // Empty when the volume is there; otherwise why the test cannot have it.
    const std::string& why() const { return why_; }
    const std::string& path() const { return mountPoint_; }

    bool mount() {
        if (!mounted_)
            mounted_ =
                std::system(
                    ("mount -o loop '" + image_ + "' '" + mountPoint_ + "' 2>/dev/null").c_str()) ==
                0;
        return mounted_;
    }
    // The mount point stays behind, an empty folder on the disk that holds it.
    void unmount() {
        if (mounted_)
            mounted_ = std::system(("umount '" + mountPoint_ + "'").c_str()) != 0;
    }

  private:
    std::string image_, mountPoint_, why_;
    bool mounted_ = false;
};
