/*
 * Collects small copies of frames during a render and lays them out as one labelled PNG grid.
 * Offer() takes each frame and feeds two collections: the exact frames wanted if the render has
 * the expected length, and a thinned series that serves any length. Finish() picks one of the two,
 * composes the grid and writes it; Commit() comes after that. The number of cells is trimmed to
 * whole rows by the same column rule wherever it is needed, so the steps agree on the grid.
 */
#include "ContactSheet.h"

#include "FFmpegHandles.h"
#include "LabelFont.h"
#include "PngEncoder.h"
#include "ToolError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace render {
namespace {

constexpr int kGap = 4;
constexpr uint8_t kGapShade = 12;

// Half the frame's width, held between 160 and 320 but never wider than the frame itself.
// 1920x1080 gives 320x180; a frame 100 wide keeps its 100. The height is at least 1, even for a
// very flat frame.
Size cellSizeFor(Size frame)
{
    const int width = std::min(frame.width, std::clamp(frame.width / 2, 160, 320));
    const int height = std::max(1,
                                static_cast<int>(std::lround(static_cast<double>(width) * frame.height / frame.width)));
    return {width, height};
}

std::string labelFor(int frameIndex, double seconds)
{
    char text[48];
    std::snprintf(text, sizeof(text), "#%d %.2fs", frameIndex + 1, seconds);
    return text;
}

} // namespace

// Up to 5 cells stay in one row. Above that the count drops until 4, 3, 5 or 6 divides it, tried
// in that order: 7 falls to 6 and gives 3 columns, 11 falls to 10 and gives 5. The loop ends at 6
// at the latest. Callers divide by the result, so count must be at least 1.
int SheetColumns(int count)
{
    if (count <= 5) return count;
    for (int shown = count;; --shown)
        for (int columns : {4, 3, 5, 6})
            if (shown % columns == 0) return columns;
}

ContactSheet::ContactSheet(const Options& options, Size frameSize, int expectedFrames)
    : mFile(options.sheet, options.overwrite), mCompression(options.pngCompression), mBackground(options.background), mWanted(options.sheetFrames), mCell(cellSizeFor(frameSize))
{
    mFile.Write("", 0);
    // With no targets, choose() works from the thinned series instead.
    if (expectedFrames <= 0) return;
    const int count = std::min(mWanted, expectedFrames);
    const int shown = count / SheetColumns(count) * SheetColumns(count);
    // For 100 expected frames and 6 cells the targets are 0, 20, 40, 59, 79 and 99. There are
    // never more cells than frames, so no target repeats and each can be matched by one offered
    // frame. A single cell is handled apart because shown - 1 would be a zero divisor.
    for (int k = 0; k < shown; ++k)
        mTargets.push_back(shown == 1 ? 0
                                      : static_cast<int>(std::lround(static_cast<double>(k) * (expectedFrames - 1) /
                                                                     (shown - 1))));
}

ContactSheet::Cell ContactSheet::makeCell(int frameIndex, double seconds, const Picture& premultiplied)
{
    FrameHandle small = AllocateFrame(AV_PIX_FMT_RGBA, mCell.width, mCell.height);
    if (!small) throw Failure("out of memory for the contact sheet");
    mConverter.Convert(CompositeOver(premultiplied, mBackground), small.get());
    Cell cell{frameIndex, seconds, Picture(mCell.width, mCell.height)};
    // Copied row by row because the frame's rows may be padded beyond width * 4 bytes, while the
    // picture's are packed.
    for (int y = 0; y < mCell.height; ++y)
        std::memcpy(&cell.picture.rgba[static_cast<size_t>(y) * mCell.width * 4],
                    small->data[0] + y * small->linesize[0], static_cast<size_t>(mCell.width) * 4);
    return cell;
}

void ContactSheet::Offer(int frameIndex, double seconds, const Picture& premultiplied)
{
    // Any frame may turn out to be the last, so the newest is held at full size and only shrunk in
    // Finish().
    mLast = {frameIndex, seconds, premultiplied};
    if (std::find(mTargets.begin(), mTargets.end(), frameIndex) != mTargets.end())
        mTargetCells.push_back(makeCell(frameIndex, seconds, premultiplied));
    if (frameIndex % mStride != 0) return;
    mKept.push_back(makeCell(frameIndex, seconds, premultiplied));
    if (static_cast<int>(mKept.size()) <= 4 * mWanted) return;
    // Doubling the stride drops every second kept cell, so the rest stay evenly spaced and memory
    // stays bounded. With 12 wanted, frame 48 brings the 49th cell; the stride becomes 2 and the
    // 25 even frames remain.
    mStride *= 2;
    mKept.erase(std::remove_if(mKept.begin(), mKept.end(), [&](const Cell& c) { return c.frameIndex % mStride != 0; }),
                mKept.end());
}

std::vector<const ContactSheet::Cell*> ContactSheet::choose() const
{
    // The render had the length expected: its evenly spread frames, all of them offered.
    if (!mTargets.empty() && mTargetCells.size() == mTargets.size() && mLast.frameIndex == mTargets.back()) {
        std::vector<const Cell*> chosen;
        for (const Cell& cell : mTargetCells) chosen.push_back(&cell);
        return chosen;
    }
    std::vector<const Cell*> candidates;
    for (const Cell& cell : mKept) candidates.push_back(&cell);
    // The last frame may also be in the kept series; without this it could fill two cells.
    if (!mKept.empty() && mKept.back().frameIndex == mLast.frameIndex) candidates.pop_back();
    candidates.push_back(&mLast); // the last frame always ends the sheet
    const int count = std::min(mWanted, static_cast<int>(candidates.size()));
    const int columns = SheetColumns(count);
    const int shown = count / columns * columns;
    // For each cell the kept frame nearest its even share of the render, in order.
    const double first = candidates.front()->frameIndex, last = candidates.back()->frameIndex;
    std::vector<const Cell*> chosen;
    size_t from = 0;
    for (int k = 0; k < shown; ++k) {
        // With 6 wanted and 51 frames, the candidates are 0, 4, 8 ... 48 and 50, and the targets
        // 0, 10, 20, 30, 40, 50. The choice is 0, 8, 20, 28, 40, 50: on a tie the earlier frame
        // wins.
        const double target = shown == 1 ? first : first + (last - first) * k / (shown - 1);
        size_t best = from;
        for (size_t i = from; i < candidates.size(); ++i)
            if (std::abs(candidates[i]->frameIndex - target) < std::abs(candidates[best]->frameIndex - target))
                best = i;
        best = std::min(best, candidates.size() - static_cast<size_t>(shown - k)); // room for the cells after it
        chosen.push_back(candidates[best]);
        // Starting past the chosen frame keeps the cells in order and without repeats. The cap
        // above ensures that enough candidates are left, so from stays in range for every later
        // cell.
        from = best + 1;
    }
    return chosen;
}

Picture ContactSheet::compose(const std::vector<const Cell*>& cells, int columns) const
{
    const int rows = static_cast<int>(cells.size()) / columns;
    Picture sheet(columns * (mCell.width + kGap) + kGap, rows * (mCell.height + kGap) + kGap);
    for (size_t i = 0; i < sheet.rgba.size(); i += 4) {
        sheet.rgba[i] = sheet.rgba[i + 1] = sheet.rgba[i + 2] = kGapShade;
        sheet.rgba[i + 3] = 255;
    }
    const int scale = mCell.width >= 240 ? 2 : 1;
    for (size_t i = 0; i < cells.size(); ++i) {
        const int x0 = kGap + static_cast<int>(i) % columns * (mCell.width + kGap);
        const int y0 = kGap + static_cast<int>(i) / columns * (mCell.height + kGap);
        for (int y = 0; y < mCell.height; ++y)
            std::memcpy(&sheet.rgba[(static_cast<size_t>(y0 + y) * sheet.width + x0) * 4],
                        &cells[i]->picture.rgba[static_cast<size_t>(y) * mCell.width * 4],
                        static_cast<size_t>(mCell.width) * 4);
        DrawLabel(sheet, x0 + 2 * scale, y0 + 2 * scale, labelFor(cells[i]->frameIndex, cells[i]->seconds), scale);
    }
    return sheet;
}

void ContactSheet::Finish()
{
    if (mLast.frameIndex < 0) throw Failure("no frames were rendered for the contact sheet");
    // Must come before choose(), which may return a pointer to mLast: compose() reads every
    // picture as rows of the cell's width, not the frame's.
    mLast = makeCell(mLast.frameIndex, mLast.seconds, mLast.picture);
    const std::vector<const Cell*> cells = choose();
    mShown.clear();
    for (const Cell* cell : cells) mShown.push_back(cell->frameIndex + 1);
    // The column count of an already trimmed number is the one it was trimmed with: 7 cells became
    // 6 in 3 columns, and 6 gives 3 again.
    const Picture sheet = compose(cells, SheetColumns(static_cast<int>(cells.size())));
    PngEncoder encoder(sheet.width, sheet.height, mCompression);
    const std::vector<uint8_t> bytes = encoder.Encode(sheet, false);
    mFile.Write(bytes.data(), bytes.size());
}

} // namespace render
