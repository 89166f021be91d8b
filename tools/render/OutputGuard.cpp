/*
 * Refuses a render whose output or contact sheet would land on a file it must not replace, by
 * throwing before anything is written. GuardOutputs() first collects the identities of the input's
 * files, then checks the output as a sequence or a single file, and last the sheet, against the
 * input and against the output. Files are compared by identity and not by path, so different names
 * for one file still match.
 */
#include "OutputGuard.h"

#include "FramePattern.h"
#include "ToolError.h"

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace render {
namespace {

// An inode number is unique only within its device, so both are compared. The ids come from
// stat(), which follows symbolic links to the file itself.
struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId& other) const { return device == other.device && inode == other.inode; }
};

// The files the input reads: every frame of a sequence, or the one file.
std::vector<FileId> inputFiles(const Options& options)
{
    std::vector<FileId> ids;
    // With no input file or with a standard stream the list stays empty, and no output can match
    // it.
    if (options.input.empty() || options.input == kStdStream) return ids;
    const std::vector<std::string> paths =
        IsFramePattern(options.input) ? FramesOnDisk(options.input) : std::vector<std::string>{options.input};
    for (const std::string& path : paths) {
        struct stat info { };
        if (stat(path.c_str(), &info) == 0) ids.push_back({info.st_dev, info.st_ino});
    }
    return ids;
}

bool isInput(const std::vector<FileId>& input, const struct stat& info)
{
    for (const FileId& id : input)
        if (id == FileId{info.st_dev, info.st_ino}) return true;
    return false;
}

// `path` as an output: fine when it does not exist; otherwise it must be a file that is
// not the input, -y must be given, and it must be writable.
void guardFile(const std::string& path, const std::vector<FileId>& input, Overwrite overwrite)
{
    struct stat info { };
    if (stat(path.c_str(), &info) != 0) return;
    // Tested before the overwrite setting, so -y cannot get past it and the message names the real
    // problem.
    if (isInput(input, info))
        throw UsageError("the output \"" + path + "\" is the input; write the render to another file");
    if (S_ISDIR(info.st_mode)) throw UsageError("the output \"" + path + "\" is a folder; give a file name");
    if (overwrite == Overwrite::Refuse)
        throw UsageError("the output \"" + path + "\" exists; give -y to replace it, or choose another name");
    // Root may write anything, so the file's own mode says whether it is meant to change.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0)
        throw Failure("the output \"" + path + "\" is read-only; it was left as it is");
}

// All frames are compared with the input before the overwrite setting is looked at, so a clash
// with the input is reported as such even without -y.
void guardSequence(const std::string& pattern, const std::vector<FileId>& input, Overwrite overwrite)
{
    const std::vector<std::string> frames = FramesOnDisk(pattern);
    for (const std::string& frame : frames) {
        struct stat info { };
        if (stat(frame.c_str(), &info) == 0 && isInput(input, info))
            throw UsageError("the output \"" + pattern + "\" names the input's frames (\"" + frame +
                             "\"); write the render to another pattern or folder");
    }
    // One message for the whole pattern, naming the first frame found, in place of guardFile()'s
    // message about a single file.
    if (!frames.empty() && overwrite == Overwrite::Refuse)
        throw UsageError("frames of the output \"" + pattern + "\" exist (\"" + frames.front() +
                         "\"); give -y to replace them, or choose another folder");
    // Existing frames get here only when they may be replaced; what is left to catch is a folder
    // or a read-only file among them.
    for (const std::string& frame : frames) guardFile(frame, input, overwrite);
}

} // namespace

void GuardOutputs(const Options& options)
{
    const std::vector<FileId> input = inputFiles(options);
    if (options.outputKind == OutputKind::PngSequence)
        guardSequence(options.output, input, options.overwrite);
    else if (!options.output.empty() && options.output != kStdStream)
        guardFile(options.output, input, options.overwrite);
    if (options.sheet.empty()) return;
    guardFile(options.sheet, input, options.overwrite);
    struct stat sheet { }, output { };
    // Equal names are caught even when neither file exists yet. When both exist, their identities
    // show whether two different names lead to one file.
    const bool sameName = options.sheet == options.output;
    if (sameName || (stat(options.sheet.c_str(), &sheet) == 0 && stat(options.output.c_str(), &output) == 0 &&
                     FileId{sheet.st_dev, sheet.st_ino} == FileId{output.st_dev, output.st_ino}))
        throw UsageError("--sheet and --out name the same file \"" + options.sheet + "\"");
}

} // namespace render
