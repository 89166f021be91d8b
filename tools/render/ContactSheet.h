// A contact sheet: evenly spaced frames of the render, small, in a grid with no empty
// cells, each labelled with its frame number and clip time, over the output background.
// When the render's length is known, the frames shown are spread evenly over it, the
// first and the last included (frame round(i * (N - 1) / (k - 1)) for cell i of k). It
// is not always known (or the input ends early), so frames are also kept at a stride
// that doubles whenever too many are held, and the sheet is chosen from them at the end.
#pragma once

#include "PendingFile.h"
#include "Picture.h"
#include "PictureConverter.h"
#include "RenderOptions.h"

#include <string>
#include <vector>

namespace render {

class ContactSheet {
public:
    // `expectedFrames`: the render's length, 0 when not known. Checks that the file can
    // be written. Throws a failure.
    ContactSheet(const Options& options, Size frameSize, int expectedFrames);

    void Offer(int frameIndex, double seconds, const Picture& premultiplied);
    // Lays out, encodes and writes the sheet under its temporary name. Throws a failure.
    void Finish();
    // Gives the written sheet its final name. Throws a failure.
    void Commit() { mFile.Commit(); }
    void Revert() noexcept { mFile.Revert(); } // after Commit(): the older sheet back, or none
    std::string Keep() noexcept { return KeepBeside(mFile); } // see FrameSink::Keep()

    Size CellSize() const { return mCell; }
    // After Finish(): the frames shown, numbered from 1 as the labels number them.
    const std::vector<int>& Shown() const { return mShown; }

private:
    struct Cell {
        int frameIndex;
        double seconds;
        Picture picture; // composited over the background, rows top to bottom
    };
    Cell makeCell(int frameIndex, double seconds, const Picture& premultiplied);
    std::vector<const Cell*> choose() const;
    Picture compose(const std::vector<const Cell*>& cells, int columns) const;

    PendingFile mFile;
    int mCompression;
    Background mBackground;
    int mWanted;
    Size mCell;
    int mStride = 1;
    std::vector<Cell> mKept;
    std::vector<int> mTargets;      // frame indices of an evenly spread sheet of the expected length
    std::vector<Cell> mTargetCells; // those offered so far
    std::vector<int> mShown;
    Cell mLast{-1, 0.0, {}};
    PictureConverter mConverter;
};

// Columns for `count` cells that fill whole rows: at most `count` cells are shown.
int SheetColumns(int count);

} // namespace render
