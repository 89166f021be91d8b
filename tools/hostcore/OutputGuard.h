// Checks made before a run writes anything, so that it never destroys a user's file: no
// output may be the input (by any path, symbolic or hard link), even with -y; an output
// that exists, or a folder that holds frames of the output's pattern, is replaced only
// with -y; a read-only file or a folder in the output's place is never replaced.
#pragma once

#include "Overwrite.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace render {

class OutputGuard {
public:
    // `input`: the file or frame pattern the run reads; empty or "-" for none.
    OutputGuard(const std::string& input, Overwrite overwrite);

    // Each throws a usage error for an output that exists without -y (a symbolic link
    // that names no file counts as one), that is the input, or that is a frame of another
    // output's sequence; and a failure for one that cannot be replaced or whose folder
    // cannot be made or written, or whose name is one the system refuses (too long, or
    // characters its file system does not take).
    void File(const std::string& path);
    // `firstNumber`: the number of the sequence's first frame.
    void Sequence(const std::string& pattern, long firstNumber);
    // Whether `path` names a file the run reads, by any path.
    bool IsInput(const std::string& path) const;

private:
    struct FileId {
        dev_t device;
        ino_t inode;
        bool operator==(const FileId& other) const { return device == other.device && inode == other.inode; }
    };
    bool isInput(dev_t device, ino_t inode) const;
    void checkOne(const std::string& path) const;

    std::vector<FileId> mInput; // the files the input reads: every frame of a sequence, or the one file
    Overwrite mOverwrite;
    std::vector<std::string> mFiles;    // outputs checked so far
    std::vector<std::string> mPatterns;
};

} // namespace render
