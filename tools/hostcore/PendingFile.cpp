#include "PendingFile.h"

#include "ToolError.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace render {
namespace {

constexpr int kMostLinks = 40; // as the kernel follows them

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

// Where a write to `path` goes: through symbolic links to the file they name, which may
// not exist yet (a dangling link).
std::string throughLinks(std::string path)
{
    for (int i = 0; i < kMostLinks; ++i) {
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof(target));
        if (length <= 0 || length == static_cast<ssize_t>(sizeof(target))) return path;
        const std::string next(target, static_cast<size_t>(length));
        path = next[0] == '/' ? next : folderOf(path) + "/" + next;
    }
    return path;
}

// A hidden name beside `finalPath` for this process's file `tag` ("partial", "older"),
// unique in the process, and never longer than the folder allows: a long final name is
// cut short in it.
std::string besideName(const std::string& finalPath, const char* tag)
{
    static std::atomic<unsigned> count{0};
    const std::string folder = folderOf(finalPath);
    const std::string suffix = "." + std::to_string(getpid()) + "-" + std::to_string(++count) + "." + tag;
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    std::string name = fileNameOf(finalPath);
    const size_t room = (limit > 0 ? static_cast<size_t>(limit) : NAME_MAX) - 1 - suffix.size();
    if (name.size() > room) name.resize(room);
    return folder + "/." + name + suffix;
}

// When the process `pid` started, in seconds since the epoch; 0 when there is none (or
// it cannot be told).
double processStart(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0.0;
    const size_t end = line.rfind(')'); // the name may hold spaces and parentheses
    if (end == std::string::npos) return 0.0;
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    for (int i = 3; i < 22 && fields >> field;) ++i; // fields 3 .. 21
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) return 0.0;
    std::ifstream system("/proc/stat");
    for (std::string name; system >> name;)
        if (name == "btime") {
            double boot = 0.0;
            system >> boot;
            return boot + static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
        }
    return 0.0;
}

// The process id in a temporary name of this scheme (".NAME.PID-N.partial"), or 0 for
// a name of another kind.
long partialOwner(const std::string& name)
{
    static const std::string tag = ".partial";
    if (name.size() < 2 + tag.size() || name[0] != '.' || name.compare(name.size() - tag.size(), tag.size(), tag) != 0)
        return 0;
    const std::string stem = name.substr(0, name.size() - tag.size());
    const size_t dash = stem.rfind('-'), dot = stem.rfind('.');
    if (dot == 0 || dash == std::string::npos || dot == std::string::npos || dot > dash || dash + 1 == stem.size() ||
        dash == dot + 1)
        return 0;
    for (size_t i = dot + 1; i < stem.size(); ++i)
        if (i != dash && !std::isdigit(static_cast<unsigned char>(stem[i]))) return 0;
    return std::strtol(stem.c_str() + dot + 1, nullptr, 10);
}

// Removes the temporary files of this scheme in `folder` that runs killed outright
// (SIGKILL, a power cut) left behind: those whose process is gone, or whose process id
// now belongs to a process that started after the file was last written. Said on
// standard error. Each folder once a run.
void removeStalePartials(const std::string& folder)
{
    static std::mutex guard;
    static std::set<std::string> done;
    std::lock_guard<std::mutex> lock(guard);
    if (!done.insert(folder).second) return;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> removed;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const long pid = partialOwner(name);
        if (pid <= 0 || pid == getpid()) continue;
        const std::string path = folder + "/" + name;
        struct stat info { };
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const bool gone = kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        const double started = gone ? 0.0 : processStart(pid);
        const double written = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec * 1e-9;
        const bool reused = !gone && started > 0.0 && written < started - 1.0; // a second of slack for the clock's grain
        if ((gone || reused) && unlink(path.c_str()) == 0) removed.push_back(name);
    }
    closedir(dir);
    if (removed.empty()) return;
    std::string names;
    for (size_t i = 0; i < removed.size() && i < 3; ++i) names += (i ? ", " : "") + removed[i];
    if (removed.size() > 3) names += ", ...";
    std::fprintf(stderr, "%s: removed %zu unfinished file%s that a killed run left in \"%s\" (%s)\n",
                 program_invocation_short_name, removed.size(), removed.size() == 1 ? "" : "s", folder.c_str(),
                 names.c_str());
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

void PendingFile::Write(const void* data, size_t size) const { writeWholeFile(mTemporary, data, size, mShown); }

bool MoveIfFree(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
    const int holder = open(to.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    if (holder < 0) return false;
    close(holder);
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    const int error = errno;
    unlink(to.c_str());
    errno = error;
    return false;
}

std::string TaggedName(const std::string& path, const std::string& tag)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return extension ? path.substr(0, dot) + "-" + tag + path.substr(dot) : path + "-" + tag;
}

std::string KeepBeside(PendingFile& file) noexcept
{
    std::string kept;
    for (int n = 1; n < 1000; ++n) {
        kept = TaggedName(file.finalPath(), n == 1 ? "kept" : "kept" + std::to_string(n));
        struct stat info { };
        if (lstat(kept.c_str(), &info) != 0) break;
    }
    return file.Keep(kept);
}

PendingFile::PendingFile(std::string finalPath, Overwrite overwrite)
    : mShown(std::move(finalPath)), mFinal(throughLinks(mShown)), mOverwrite(overwrite)
{
    const std::string folder = folderOf(mFinal);
    makeFolders(folder, mMadeFolders);
    if (access(folder.c_str(), W_OK) != 0) failFolder(folder, errno);
    removeStalePartials(folder);
    mTemporary = besideName(mFinal, "partial");
}

PendingFile::~PendingFile()
{
    if (mCommitted) {
        if (!mOlder.empty()) std::remove(mOlder.c_str());
        return;
    }
    if (!mKept) std::remove(mTemporary.c_str());
    // Only empty folders go: another output may have been written into one meanwhile.
    for (auto folder = mMadeFolders.rbegin(); folder != mMadeFolders.rend(); ++folder) rmdir(folder->c_str());
}

void PendingFile::Commit()
{
    if (mOverwrite == Overwrite::Refuse) {
        if (MoveIfFree(mTemporary, mFinal)) {
            mCommitted = true;
            return;
        }
        if (errno == EEXIST)
            throw NameTaken("the output \"" + mShown +
                            "\" exists (it was made while the render ran); give -y to replace it, or choose another name");
        throw Failure("cannot move the finished output to \"" + mShown + "\": " + std::strerror(errno));
    }
    // The older file keeps a second name until the run is over: a hard link, or where the
    // file system has none, the file itself moved aside.
    struct stat info { };
    mOlder.clear();
    if (lstat(mFinal.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        mOlder = besideName(mFinal, "older");
        if (link(mFinal.c_str(), mOlder.c_str()) != 0 && std::rename(mFinal.c_str(), mOlder.c_str()) != 0)
            mOlder.clear();
    }
    if (std::rename(mTemporary.c_str(), mFinal.c_str()) != 0) {
        const int error = errno;
        struct stat still { };
        if (!mOlder.empty() && lstat(mFinal.c_str(), &still) != 0) std::rename(mOlder.c_str(), mFinal.c_str());
        else if (!mOlder.empty()) std::remove(mOlder.c_str());
        mOlder.clear();
        throw Failure("cannot move the finished output to \"" + mShown + "\": " + std::strerror(error));
    }
    mCommitted = true;
}

void PendingFile::Revert() noexcept
{
    if (!mCommitted) return;
    if (std::rename(mFinal.c_str(), mTemporary.c_str()) != 0 && mOlder.empty()) std::remove(mFinal.c_str());
    if (!mOlder.empty()) std::rename(mOlder.c_str(), mFinal.c_str());
    mOlder.clear();
    mCommitted = false;
}

std::string PendingFile::Keep(const std::string& keptPath) noexcept
{
    if (mCommitted) return mShown;
    mKept = true;
    return MoveIfFree(mTemporary, keptPath) ? keptPath : mTemporary;
}

} // namespace render
