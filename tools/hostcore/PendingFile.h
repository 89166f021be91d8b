// An output file written under a temporary name beside its final one and renamed when it
// is complete. Until Commit() the final name is untouched; a run that fails or is
// interrupted removes the temporary file, and the folders made for it, as it unwinds.
// A final name that is a symbolic link is written through: the link's target is replaced
// (as ffmpeg does), the link stays. Without leave to overwrite, the move into place takes
// the final name only while it is free (an exclusive rename), so a file made under that
// name while the run wrote its own is never replaced.
#pragma once

#include "Overwrite.h"
#include "ToolError.h"

#include <string>
#include <vector>

namespace render {

// The final name was taken by a file made while the run wrote its own (without -y).
class NameTaken : public ToolError {
public:
    explicit NameTaken(const std::string& message) : ToolError(kExitFailure, message) { }
};

class PendingFile {
public:
    // Creates the folder of `finalPath` when missing. Throws a failure when it cannot.
    PendingFile(std::string finalPath, Overwrite overwrite);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& path() const { return mTemporary; } // where to write
    const std::string& finalPath() const { return mShown; }

    // Writes the whole file under the temporary name. Throws a failure naming the final one.
    void Write(const void* data, size_t size) const;

    // Moves the finished file to its final name, keeping the older file of that name until
    // this object goes, so that Revert() can put it back. Throws NameTaken when the name
    // is taken and may not be replaced, another failure when the move fails.
    void Commit();
    // After Commit(): the finished file back under its temporary name, and the older file
    // back under the final name, or none when there was none (another output of the run
    // could not be committed). Never throws.
    void Revert() noexcept;
    // Before Commit() or after Revert(): keeps the finished file, which would go with this
    // object, under the free name `keptPath` when that is free, else under its temporary
    // name. Returns where it is now. Never throws.
    std::string Keep(const std::string& keptPath) noexcept;

private:
    std::string mShown; // as the user gave it
    std::string mFinal; // where it goes: the link's target when mShown is a symbolic link
    std::string mTemporary;
    std::string mOlder; // the older file's second name while committed; empty: none
    std::vector<std::string> mMadeFolders; // outermost first
    Overwrite mOverwrite;
    bool mCommitted = false;
    bool mKept = false;
};

// Moves `from` to `to` only while no file has the name `to`: false with errno EEXIST when
// one has it, or another errno when the move failed. Where the file system has no such
// rename, a hard link takes the name only when it is free; where it has no links either,
// a new empty file made only when the name is free holds it, and the move goes over it.
bool MoveIfFree(const std::string& from, const std::string& to);

// Keeps the finished `file` (see PendingFile::Keep()) under the first free name of its
// final one tagged "kept", "kept2" ...; returns where it is.
std::string KeepBeside(PendingFile& file) noexcept;

// `path` with `tag` before its extension: "out.mp4", "kept" gives "out-kept.mp4".
std::string TaggedName(const std::string& path, const std::string& tag);

} // namespace render
