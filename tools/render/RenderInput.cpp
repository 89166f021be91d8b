#include "RenderInput.h"

#include "ToolError.h"

namespace render {

std::unique_ptr<FrameSource> OpenSource(const Options& options)
{
    // Read once, an input's sound must be kept as its pictures are read, when a video
    // output will take it.
    const bool video = options.outputKind != OutputKind::PngSequence && options.outputKind != OutputKind::None;
    return OpenSource(options.input, options.fps, options.start, options.startNumber, video && !options.noAudio);
}

Size ChooseOutputSize(const Options& options, const FrameSource& source)
{
    const bool h264 = options.outputKind == OutputKind::Mp4;
    if (h264 && options.size.width > 0 && (options.size.width % 2 || options.size.height % 2))
        throw UsageError("H.264 needs an even width and height; give an even --size or write a .mov");
    return ChooseOutputSize(options.size, h264, source);
}

} // namespace render
