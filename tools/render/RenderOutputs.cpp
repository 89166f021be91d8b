#include "RenderOutputs.h"

#include "PngSequenceWriter.h"
#include "VideoFileWriter.h"

namespace render {

RenderOutputs::RenderOutputs(const Options& options, Size size, const FrameSource& source)
{
    if (options.outputKind == OutputKind::PngSequence) {
        mSink = std::make_unique<PngSequenceWriter>(options.output, size.width, size.height);
    } else if (options.outputKind != OutputKind::None) {
        mSink = std::make_unique<VideoFileWriter>(
            options, VideoFormat{size.width, size.height, source.TimeBase(), source.FrameRate()});
    }
    if (!options.sheet.empty()) mSheet = std::make_unique<ContactSheet>(options, size);
    mNames = options.output;
    if (!options.sheet.empty()) mNames += (mNames.empty() ? "" : " and ") + options.sheet;
}

void RenderOutputs::Write(int frameIndex, const SourceFrame& input, const Picture& premultiplied)
{
    if (mSink) mSink->Write(premultiplied, input.pts);
    if (mSheet) mSheet->Offer(frameIndex, input.seconds, premultiplied);
}

void RenderOutputs::Finish()
{
    // The video's end (encoder flush, trailer) is what can still fail, so it goes first
    // and a failure there leaves neither output behind.
    if (mSink) mSink->Finish();
    if (mSheet) mSheet->Finish();
}

std::string RenderOutputs::Names() const { return mNames; }

} // namespace render
