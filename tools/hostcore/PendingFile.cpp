#include "PendingFile.h"

#include "ToolError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace render {
namespace {

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void failFolder(const std::string& folder, int error)
{
    throw Failure("cannot write to folder \"" + folder + "\": " + std::strerror(error) +
                  "; choose another place for the output");
}

// Creates `folder` and its missing parents and adds those it made to `made`, outermost
// first. Throws a failure that names the folder.
void makeFolders(const std::string& folder, std::vector<std::string>& made)
{
    struct stat info { };
    if (stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) failFolder(folder, ENOTDIR);
        return;
    }
    if (errno != ENOENT) failFolder(folder, errno);
    const std::string parent = folderOf(folder);
    if (parent != folder) makeFolders(parent, made);
    if (mkdir(folder.c_str(), 0755) == 0)
        made.push_back(folder);
    else if (errno != EEXIST)
        failFolder(folder, errno);
}

// Writes `size` bytes to a new file at `path`; a failure names `shownName`.
void writeWholeFile(const std::string& path, const void* data, size_t size, const std::string& shownName)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) failFolder(folderOf(path), errno);
    const bool written = std::fwrite(data, 1, size, file) == size;
    const int error = errno;
    if (std::fclose(file) != 0 || !written)
        throw Failure("cannot write \"" + shownName +
                      "\": " + std::strerror(written ? errno : error));
}

} // namespace

void PendingFile::Write(const void* data, size_t size) const { writeWholeFile(mTemporary, data, size, mFinal); }

PendingFile::PendingFile(std::string finalPath) : mFinal(std::move(finalPath))
{
    const std::string folder = folderOf(mFinal);
    makeFolders(folder, mMadeFolders);
    if (access(folder.c_str(), W_OK) != 0) failFolder(folder, errno);
    mTemporary = folder + "/." + fileNameOf(mFinal) + "." + std::to_string(getpid()) + ".partial";
}

PendingFile::~PendingFile()
{
    if (mCommitted) return;
    std::remove(mTemporary.c_str());
    // Only empty folders go: another output may have been written into one meanwhile.
    for (auto folder = mMadeFolders.rbegin(); folder != mMadeFolders.rend(); ++folder) rmdir(folder->c_str());
}

void PendingFile::Commit()
{
    if (std::rename(mTemporary.c_str(), mFinal.c_str()) != 0)
        throw Failure("cannot move the finished output to \"" + mFinal + "\": " + std::strerror(errno));
    mCommitted = true;
}

} // namespace render
