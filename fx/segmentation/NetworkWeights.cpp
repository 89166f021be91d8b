/*
 * Packs the weights and biases of a network into one block of floats and keeps the textures made
 * from such blocks in a process-wide store. BuildWeightAtlas goes over the layers twice, first to
 * give out rows and check the size, then to copy the values through fillBand. AcquireSharedWeights
 * hands out an entry of the store for the current GL context, uploading only when no equal one is
 * found, and ReleaseSharedWeights takes the hold back. One mutex guards the list and the reference
 * counts, and both functions hold it across their GL work.
 */
#include "fx/segmentation/NetworkWeights.h"

#include "ffgl/ContextRelease.h"
#include "ffgl/DebugLabel.h"
#include "platform/Platform.h"

#include <algorithm>
#include <mutex>

namespace fx::segmentation {

// Lives on the heap and is listed by pointer, so a holder's pointer stays good while the list
// grows or shrinks. The fields are filled before the entry enters the store; after that only
// `references` changes, under the store's mutex, until the last release.
struct SharedWeights {
    void* context = nullptr;
    int width = 0;
    int height = 0;
    std::vector<float> texels; // what was uploaded: a new holder shares only equal weights
    GLuint texture = 0;
    int references = 1;
};

namespace {

// Instances in contexts of different threads use the store at the same time. Created on
// first use and never destroyed, so that no GL call can happen at process exit.
std::mutex& storeMutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}

std::vector<SharedWeights*>& store()
{
    static auto* entries = new std::vector<SharedWeights*>();
    return *entries;
}

bool hasWeights(LayerKind kind)
{
    return kind == LayerKind::Conv2D || kind == LayerKind::DepthwiseConv2D || kind == LayerKind::TransposeConvBias;
}

// Rows and columns a layer's weights take, 0 x 0 for a layer without weights.
void bandSize(const SegmentationNetwork& network, const Layer& l, int& rows, int& columns)
{
    rows = columns = 0;
    if (!hasWeights(l.kind)) return;
    const int taps = l.kernelHeight * l.kernelWidth;
    const TensorShape& in = network.activations[static_cast<size_t>(l.input)];
    const TensorShape& out = network.activations[static_cast<size_t>(l.output)];
    rows = Slices(out.channels);
    // A 3 x 3 convolution from 16 to 24 channels takes 6 rows of 1 + 9 * 4 * 4 = 145 texels; a 3 x
    // 3 depthwise one needs 1 + 9 = 10 columns, since an output channel reads just its own input
    // channel.
    columns = l.kind == LayerKind::DepthwiseConv2D ? 1 + taps : 1 + taps * Slices(in.channels) * 4;
}

// Writes only the values that exist: lanes past the last channel, and column 0 of a layer without
// a bias, keep the zeros BuildWeightAtlas put there. So the texels must be allocated and zeroed
// before this runs.
void fillBand(const SegmentationNetwork& network, const Layer& l, int row, WeightAtlas& atlas)
{
    const std::vector<float>& w = network.constants[static_cast<size_t>(l.weights)].values;
    const std::vector<float>* bias = l.bias >= 0 ? &network.constants[static_cast<size_t>(l.bias)].values : nullptr;
    const int inC = network.activations[static_cast<size_t>(l.input)].channels;
    const int outC = network.activations[static_cast<size_t>(l.output)].channels;
    const int taps = l.kernelHeight * l.kernelWidth;
    auto texel = [&](int x, int y) { return &atlas.texels[4 * (static_cast<size_t>(y) * atlas.width + x)]; };

    for (int so = 0; so < Slices(outC); ++so) {
        float* b = texel(0, row + so);
        for (int lane = 0; lane < 4; ++lane) {
            const int o = 4 * so + lane;
            if (o < outC && bias) b[lane] = (*bias)[static_cast<size_t>(o)];
        }
        for (int tap = 0; tap < taps; ++tap) {
            if (l.kind == LayerKind::DepthwiseConv2D) {
                // weights [1, kh, kw, C]
                float* t = texel(1 + tap, row + so);
                for (int lane = 0; lane < 4; ++lane) {
                    const int c = 4 * so + lane;
                    if (c < outC) t[lane] = w[static_cast<size_t>(tap) * outC + c];
                }
                continue;
            }
            // weights [out, kh, kw, in]
            for (int i = 0; i < inC; ++i) {
                // With 9 taps and 16 input channels, the weight of tap 4 from input 6 to output 5
                // goes to column 1 + (4 * 4 + 1) * 4 + 2 = 71 of the band's second row, lane 1; it
                // is read from w[(5 * 9 + 4) * 16 + 6] = w[790].
                float* t = texel(1 + (tap * Slices(inC) + i / 4) * 4 + i % 4, row + so);
                for (int lane = 0; lane < 4; ++lane) {
                    const int o = 4 * so + lane;
                    if (o < outC) t[lane] = w[(static_cast<size_t>(o) * taps + tap) * inC + i];
                }
            }
        }
    }
}

bool upload(SharedWeights& entry)
{
    glGenTextures(1, &entry.texture);
    if (!entry.texture) return false;
    // The host's unpack state is its own: a bound pixel buffer or a row length would
    // change what is read from memory.
    GLint previousTexture = 0, previousBuffer = 0, alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &previousBuffer);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);

    glBindTexture(GL_TEXTURE_2D, entry.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, entry.width, entry.height, 0, GL_RGBA, GL_FLOAT,
                 entry.texels.data());
    // There is only level 0, and the default minifying filter expects mipmaps: without this the
    // texture would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A texture the driver could not allocate has no level 0 (asked without glGetError,
    // which would take the host's pending errors).
    GLint madeWidth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &madeWidth);
    const bool ok = madeWidth == entry.width;

    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(previousBuffer));
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipPixels);
    if (!ok) {
        glDeleteTextures(1, &entry.texture);
        entry.texture = 0;
        return false;
    }
    ffglex::LabelObject(GL_TEXTURE, entry.texture, "segmentation weights");
    return true;
}

} // namespace

bool BuildWeightAtlas(const SegmentationNetwork& network, int maxTextureSize, WeightAtlas& atlas, std::string& error)
{
    atlas = WeightAtlas();
    atlas.layerRow.assign(network.layers.size(), -1);
    // Summed as long long and compared with the limit after each band, so the casts to int and the
    // allocation below see only a height that fits.
    long long height = 0;
    int width = 1;
    for (size_t i = 0; i < network.layers.size(); ++i) {
        int rows = 0, columns = 0;
        bandSize(network, network.layers[i], rows, columns);
        if (!rows) continue;
        atlas.layerRow[i] = static_cast<int>(height);
        height += rows;
        width = std::max(width, columns);
        if (width > maxTextureSize || height > maxTextureSize) {
            error = network.name + ": the weights do not fit in one texture";
            return false;
        }
    }
    atlas.width = width;
    // A network without weights still gets one zero texel, so the array is not empty and
    // AcquireSharedWeights does not refuse it.
    atlas.height = static_cast<int>(std::max<long long>(height, 1));
    atlas.texels.assign(4 * static_cast<size_t>(atlas.width) * atlas.height, 0.0f);
    for (size_t i = 0; i < network.layers.size(); ++i)
        if (atlas.layerRow[i] >= 0) fillBand(network, network.layers[i], atlas.layerRow[i], atlas);
    return true;
}

SharedWeights* AcquireSharedWeights(const WeightAtlas& atlas)
{
    void* context = platform::CurrentGLContext();
    if (!context || atlas.texels.empty()) return nullptr;
    // Held from the search to the push_back, upload included: two instances asking for the same
    // weights at once would otherwise both miss and upload twice.
    std::lock_guard<std::mutex> lock(storeMutex());
    for (SharedWeights* e : store()) {
        // A context made after another was destroyed may have its handle: only a texture
        // this context still knows is shared.
        if (e->context == context && e->width == atlas.width && e->height == atlas.height &&
            e->texels == atlas.texels && glIsTexture(e->texture)) {
            ++e->references;
            return e;
        }
    }
    auto* entry = new SharedWeights();
    entry->context = context;
    entry->width = atlas.width;
    entry->height = atlas.height;
    entry->texels = atlas.texels;
    if (!upload(*entry)) {
        delete entry;
        return nullptr;
    }
    store().push_back(entry);
    return entry;
}

GLuint SharedWeightsTexture(const SharedWeights* weights) { return weights ? weights->texture : 0; }

void ReleaseSharedWeights(SharedWeights*& weights)
{
    SharedWeights* entry = weights;
    // Cleared first, so a second call with the same variable does nothing.
    weights = nullptr;
    if (!entry) return;
    std::lock_guard<std::mutex> lock(storeMutex());
    if (--entry->references > 0) return;
    auto& entries = store();
    // The entry leaves the list while the lock is held and before its texture is freed, so no
    // AcquireSharedWeights can pick it up in between.
    entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    ffglex::ReleaseInContext(entry->context, ffglex::GlKind::Texture, entry->texture);
    delete entry;
}

size_t SharedWeightsCount()
{
    std::lock_guard<std::mutex> lock(storeMutex());
    return store().size();
}

} // namespace fx::segmentation
