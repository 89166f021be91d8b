// The two person-segmentation networks built into the module: MediaPipe's selfie
// segmentation (npm package @mediapipe/selfie_segmentation 0.1.1675465747, Apache-2.0),
// embedded byte for byte at build time by cmake/EmbedModel.cmake after a SHA-256 check.
// Read them with ReadTfliteModel (fx/segmentation/TfliteModelReader.h).
#pragma once

#include <cstddef>

namespace fx::segmentation {

struct EmbeddedModel {
    const char* name;           // the file's name, e.g. "selfie_segmentation.tflite"
    const unsigned char* bytes; // 16-byte aligned
    std::size_t size;
};

// Input 256 x 256 (height x width): for pictures near square or taller than wide.
extern const EmbeddedModel kSelfieSegmentationModel;
// Input 144 x 256: for wide pictures (16:9 and the like).
extern const EmbeddedModel kSelfieSegmentationLandscapeModel;

} // namespace fx::segmentation
