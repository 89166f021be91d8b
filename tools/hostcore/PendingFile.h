// An output file written under a temporary name beside its final one and renamed when it
// is complete. Until Commit() the final name is untouched; a run that fails or is
// interrupted removes the temporary file, and the folders made for it, as it unwinds.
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
    const std::string& finalPath() const { return mFinal; }

    // Writes the whole file under the temporary name. Throws a failure naming the final one.
    void Write(const void* data, size_t size) const;

    // Moves the finished file to its final name. Throws a failure.
    void Commit();

private:
    std::string mFinal;
    std::string mTemporary;
    std::vector<std::string> mMadeFolders; // outermost first
    bool mCommitted = false;
};

} // namespace render
