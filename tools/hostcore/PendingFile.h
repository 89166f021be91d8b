// An output file written under a temporary name beside its final one and renamed when it
// is complete. Until Commit() the final name is untouched; a run that fails or is
// interrupted removes the temporary file, and the folders made for it, as it unwinds.
// A final name that is a symbolic link is written through: the link's target is replaced
// (as ffmpeg does), the link stays.
#pragma once

#include <string>
#include <vector>

namespace render {

class PendingFile {
public:
    // Creates the folder of `finalPath` when missing. Throws a failure when it cannot.
    explicit PendingFile(std::string finalPath);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& path() const { return mTemporary; } // where to write
    const std::string& finalPath() const { return mShown; }

    // Writes the whole file under the temporary name. Throws a failure naming the final one.
    void Write(const void* data, size_t size) const;

    // Moves the finished file to its final name, keeping the older file of that name until
    // this object goes, so that Revert() can put it back. Throws a failure.
    void Commit();
    // After Commit(): the older file back under the final name, or none when there was
    // none (another output of the run could not be committed). Never throws.
    void Revert() noexcept;

private:
    std::string mShown; // as the user gave it
    std::string mFinal; // where it goes: the link's target when mShown is a symbolic link
    std::string mTemporary;
    std::string mOlder; // the older file's second name while committed; empty: none
    std::vector<std::string> mMadeFolders; // outermost first
    bool mCommitted = false;
};

} // namespace render
