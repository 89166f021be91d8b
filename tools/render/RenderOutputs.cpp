#include "RenderOutputs.h"

#include "PngSequenceWriter.h"
#include "VideoFileWriter.h"

namespace render {

RenderOutputs::RenderOutputs(const Options& options, Size size, const FrameSource& source)
{
    if (options.outputKind == OutputKind::PngSequence) {
        mSink = std::make_unique<PngSequenceWriter>(options.output, options.outputStartNumber, size.width,
                                                    size.height);
    } else if (options.outputKind != OutputKind::None) {
        mSink = std::make_unique<VideoFileWriter>(
            options, VideoFormat{size.width, size.height, source.TimeBase(), source.FrameRate()}, source.Audio());
    }
    if (!options.sheet.empty()) mSheet = std::make_unique<ContactSheet>(options, size);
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
    if (mSink) mSink->Commit();
    if (mSheet) mSheet->Commit();
}

std::string RenderOutputs::Names() const { return mNames; }

std::string RenderOutputs::Description() const { return mSink ? mSink->Description() : ""; }

} // namespace render
