// The picture hosts show beside the effect's name in their browser: RGBA8, straight
// alpha, rows from the top, embedded at build time from host/Thumbnail.pam
// (scripts/gallery.sh makes it from a frame of the built-in clip with a look).
#pragma once

#include <cstdint>

struct Thumbnail {
    uint32_t width;
    uint32_t height;
    const unsigned char* rgba; // width * height * 4 bytes
};

extern const Thumbnail kThumbnail;
