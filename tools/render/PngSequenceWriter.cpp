/*
 * Encodes each picture as a PNG held in a pending file, and gives the files their final names
 * together in Commit. Write appends to mFrames, whose size also yields the next number.
 */
#include "PngSequenceWriter.h"

#include "FramePattern.h"
#include "ToolError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

namespace render {

PngSequenceWriter::PngSequenceWriter(std::string pattern, int firstNumber, int width, int height)
    : mPattern(std::move(pattern)), mFirstNumber(firstNumber), mFolder(FramePath(mPattern, 0)), mEncoder(width, height)
{
    mFolder.Write("", 0); // the folder takes files
}

void PngSequenceWriter::Write(const Picture& premultiplied, int64_t)
{
    Picture straight = premultiplied;
    Unpremultiply(straight.rgba.data(), straight.pixels());
    const std::vector<uint8_t> bytes = mEncoder.Encode(straight);
    // The count of frames held so far sets the number: with mFirstNumber 5, the third call finds
    // two and names frame 7.
    auto file = std::make_unique<PendingFile>(FramePath(mPattern, mFirstNumber + static_cast<long>(mFrames.size())));
    file->Write(bytes.data(), bytes.size());
    mFrames.push_back(std::move(file));
}

void PngSequenceWriter::Commit()
{
    std::set<std::string> written;
    for (auto frame = mFrames.begin(); frame != mFrames.end(); ++frame) {
        try {
            (*frame)->Commit();
        } catch (...) {
            // All frames or none: the ones moved go back.
            while (frame != mFrames.begin()) (*--frame)->Revert();
            throw;
        }
        written.insert((*frame)->finalPath());
    }
    // Reached only when every frame has moved. The set holds their final paths, so a frame just
    // put in place is not removed as stale.
    for (const std::string& stale : FramesOnDisk(mPattern))
        if (!written.count(stale) && std::remove(stale.c_str()) != 0)
            throw Failure("cannot remove the older frame \"" + stale + "\": " + std::strerror(errno));
}

} // namespace render
