#include "RenderOutputs.h"

#include "PngSequenceWriter.h"
#include "ToolError.h"
#include "VideoFileWriter.h"

#include <sys/stat.h>

namespace render {

void GuardOutputs(const Options& options)
{
    OutputGuard guard(options.input, options.overwrite);
    if (options.outputKind == OutputKind::PngSequence)
        guard.Sequence(options.output, options.outputStartNumber);
    else if (!options.output.empty() && options.output != kStdStream)
        guard.File(options.output);
    if (options.sheet.empty()) return;
    guard.File(options.sheet);
    struct stat sheet { }, output { };
    const bool sameName = options.sheet == options.output;
    if (sameName || (stat(options.sheet.c_str(), &sheet) == 0 && stat(options.output.c_str(), &output) == 0 &&
                     sheet.st_dev == output.st_dev && sheet.st_ino == output.st_ino))
        throw UsageError("--sheet and --out name the same file \"" + options.sheet + "\"");
}

RenderOutputs::RenderOutputs(const Options& options, Size size, const FrameSource& source, int expectedFrames)
{
    if (options.outputKind == OutputKind::PngSequence) {
        mSink = std::make_unique<PngSequenceWriter>(options.output, options.outputStartNumber, size.width,
                                                    size.height, options.pngCompression, options.overwrite);
    } else if (options.outputKind != OutputKind::None) {
        mSink = std::make_unique<VideoFileWriter>(
            options, VideoFormat{size.width, size.height, source.TimeBase(), source.FrameRate()}, source.Audio());
    }
    if (!options.sheet.empty()) mSheet = std::make_unique<ContactSheet>(options, size, expectedFrames);
    mNames = options.output == kStdStream ? "standard output" : options.output;
    if (!options.sheet.empty()) mNames += (mNames.empty() ? "" : " and ") + options.sheet;
}

void RenderOutputs::Write(int frameIndex, const SourceFrame& input, const Picture& premultiplied)
{
    if (mSink) mSink->Write(premultiplied, input.pts);
    if (mSheet) mSheet->Offer(frameIndex, input.seconds, premultiplied);
}

void RenderOutputs::Finish()
{
    // Everything that can fail (the encoder's flush, the trailer, a full disk) happens
    // under the temporary names; only then do the outputs take their final names.
    if (mSink) mSink->Finish();
    if (mSheet) mSheet->Finish();
    // The sheet first: a sink's frames that cannot all be moved are moved back by it, and
    // the sheet then with them, so that a failure leaves the older files as they were.
    try {
        if (mSheet) mSheet->Commit();
        try {
            if (mSink) mSink->Commit();
        } catch (...) {
            if (mSheet) mSheet->Revert();
            throw;
        }
    } catch (const NameTaken& taken) {
        // A file took an output's name while the render ran: it stays, and so does the
        // render, under names of its own.
        std::string kept = mSink ? "\"" + mSink->Keep() + "\"" : "";
        if (mSheet) kept += (kept.empty() ? "\"" : " and \"") + mSheet->Keep() + "\"";
        throw Failure(std::string(taken.what()) + "; the finished render was kept as " + kept);
    }
}

std::string RenderOutputs::Names() const { return mNames; }

std::string RenderOutputs::SheetFrames() const
{
    std::string list;
    if (mSheet)
        for (const int frame : mSheet->Shown()) list += (list.empty() ? "" : ", ") + std::to_string(frame);
    return list;
}

std::string RenderOutputs::Description() const { return mSink ? mSink->Description() : ""; }

} // namespace render
