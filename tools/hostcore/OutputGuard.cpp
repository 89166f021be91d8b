#include "OutputGuard.h"

#include "FramePattern.h"
#include "StandardStream.h"
#include "ToolError.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render {
namespace {

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder of `path`, or its nearest existing parent when it is to be made, must be a
// folder this run may write to: checked before anything is played or rendered.
void checkFolder(const std::string& path)
{
    for (std::string folder = folderOf(path);; folder = folderOf(folder)) {
        struct stat info { };
        const int error = stat(folder.c_str(), &info) == 0 ? (S_ISDIR(info.st_mode) ? 0 : ENOTDIR) : errno;
        if (error == ENOENT && folderOf(folder) != folder) continue;
        if (error == 0 && access(folder.c_str(), W_OK) == 0) return;
        throw Failure("cannot write to folder \"" + folder + "\": " + std::strerror(error ? error : errno) +
                      "; choose another place for the output");
    }
}

// The nearest folder of `path` that exists.
std::string existingFolder(const std::string& path)
{
    std::string folder = folderOf(path);
    for (struct stat info { }; stat(folder.c_str(), &info) != 0 && folderOf(folder) != folder;) folder = folderOf(folder);
    return folder;
}

// `path` must be a name this system takes for a new file: every part within the length
// its folder allows, the whole within the length of a path, and, in a folder that
// exists, a name the file system accepts (some refuse characters), tried by making the
// file there for a moment when no file has the name. Checked before anything is played
// or rendered, so that a name the system refuses is not found after the whole render.
void checkName(const std::string& path, const std::string& shown)
{
    if (path.size() >= PATH_MAX)
        throw UsageError("the output \"" + shown + "\" has a path of " + std::to_string(path.size()) +
                         " bytes; this system takes at most " + std::to_string(PATH_MAX - 1));
    const std::string base = existingFolder(path);
    const long named = pathconf(base.c_str(), _PC_NAME_MAX);
    const size_t most = named > 0 ? static_cast<size_t>(named) : NAME_MAX;
    for (size_t from = 0; from <= path.size();) {
        size_t to = path.find('/', from);
        if (to == std::string::npos) to = path.size();
        if (to - from > most)
            throw UsageError("the output \"" + shown + "\" has a name of " + std::to_string(to - from) +
                             " bytes (\"" + path.substr(from, 24) + "...\"); a name here may have at most " +
                             std::to_string(most));
        from = to + 1;
    }
    if (base != folderOf(path)) return; // its folder is made later: the parts were checked
    const int probe = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (probe >= 0) {
        close(probe);
        unlink(path.c_str());
    } else if (errno != EEXIST && errno != EACCES) {
        throw UsageError("the output \"" + shown + "\" cannot be made here (" + std::strerror(errno) +
                         "); choose another name or place");
    }
}

} // namespace

OutputGuard::OutputGuard(const std::string& input, Overwrite overwrite) : mOverwrite(overwrite)
{
    if (input.empty() || input == kStdStream) return;
    const std::vector<std::string> paths = IsFramePattern(input) ? FramesOnDisk(input) : std::vector<std::string>{input};
    for (const std::string& path : paths) {
        struct stat info { };
        if (stat(path.c_str(), &info) == 0) mInput.push_back({info.st_dev, info.st_ino});
    }
}

bool OutputGuard::IsInput(const std::string& path) const
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0 && isInput(info.st_dev, info.st_ino);
}

bool OutputGuard::isInput(dev_t device, ino_t inode) const
{
    for (const FileId& id : mInput)
        if (id == FileId{device, inode}) return true;
    return false;
}

// `path` as an output: fine when it does not exist; otherwise it must be a file that is
// not the input, -y must be given, and it must be writable.
void OutputGuard::File(const std::string& path)
{
    for (const std::string& pattern : mPatterns)
        if (IsFrameOf(pattern, path))
            throw UsageError("the output \"" + path + "\" is a frame of the output \"" + pattern +
                             "\"; choose another name");
    mFiles.push_back(path);
    checkOne(path);
}

void OutputGuard::checkOne(const std::string& path) const
{
    struct stat info { };
    if (stat(path.c_str(), &info) != 0) {
        // A symbolic link to no file stands for the file it names, which the run would make.
        if (lstat(path.c_str(), &info) == 0 && mOverwrite == Overwrite::Refuse)
            throw UsageError("the output \"" + path +
                             "\" exists (a link to no file); give -y to write through it, or choose another name");
        checkFolder(path);
        if (lstat(path.c_str(), &info) != 0) checkName(path, path);
        return;
    }
    if (isInput(info.st_dev, info.st_ino))
        throw UsageError("the output \"" + path + "\" is the input; write the render to another file");
    if (S_ISDIR(info.st_mode)) throw UsageError("the output \"" + path + "\" is a folder; give a file name");
    if (mOverwrite == Overwrite::Refuse)
        throw UsageError("the output \"" + path + "\" exists; give -y to replace it, or choose another name");
    // Root may write anything, so the file's own mode says whether it is meant to change.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0)
        throw Failure("the output \"" + path + "\" is read-only; it was left as it is");
}

void OutputGuard::Sequence(const std::string& pattern, long firstNumber)
{
    for (const std::string& file : mFiles)
        if (IsFrameOf(pattern, file))
            throw UsageError("the output \"" + file + "\" is a frame of the output \"" + pattern +
                             "\"; choose another name");
    checkFolder(pattern);
    checkName(FramePath(pattern, firstNumber), pattern);
    const std::vector<std::string> frames = FramesOnDisk(pattern);
    for (const std::string& frame : frames) {
        struct stat info { };
        if (stat(frame.c_str(), &info) == 0 && isInput(info.st_dev, info.st_ino))
            throw UsageError("the output \"" + pattern + "\" names the input's frames (\"" + frame +
                             "\"); write the render to another pattern or folder");
    }
    if (!frames.empty() && mOverwrite == Overwrite::Refuse)
        throw UsageError("frames of the output \"" + pattern + "\" exist (\"" + frames.front() +
                         "\"); give -y to replace them, or choose another folder");
    for (const std::string& frame : frames) checkOne(frame);
    mPatterns.push_back(pattern);
}

} // namespace render
