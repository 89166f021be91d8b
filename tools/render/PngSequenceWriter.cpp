#include "PngSequenceWriter.h"

#include "FramePattern.h"

#include <utility>

namespace render {

PngSequenceWriter::PngSequenceWriter(std::string pattern, int width, int height)
    : mPattern(std::move(pattern)), mFolder(FramePath(mPattern, 0)), mEncoder(width, height)
{
    WriteWholeFile(mFolder.path(), "", 0); // the folder takes files
}

void PngSequenceWriter::Write(const Picture& premultiplied, int64_t)
{
    Picture straight = premultiplied;
    Unpremultiply(straight.rgba.data(), straight.pixels());
    const std::vector<uint8_t> bytes = mEncoder.Encode(straight);
    auto file = std::make_unique<PendingFile>(FramePath(mPattern, static_cast<long>(mFrames.size()) + 1));
    WriteWholeFile(file->path(), bytes.data(), bytes.size());
    mFrames.push_back(std::move(file));
}

void PngSequenceWriter::Finish()
{
    for (auto& frame : mFrames) frame->Commit();
}

} // namespace render
