// Reads the debris layer's piece state back from the GPU, for tests, tools and the
// benchmark (the plugin itself never reads it back): all 96 pieces of the current set.
#pragma once

#include "fx/debris/DebrisLayer.h"

#include <GL/glew.h>

#include <array>
#include <vector>

namespace testsupport {

struct Piece {
    float posX, posY, velX, velY;   // S0
    float life, grav, ang, spin;    // S1
    float size, sd, spawned, lifeS; // S2
    float z, vz, tilt, tspd;        // S3
};

inline std::vector<float> ReadTextureFloats(GLuint texture, int width, int height)
{
    std::vector<float> texels(static_cast<size_t>(width) * height * 4, 0.0f);
    if (!texture) return texels;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return texels;
}

// The current set; all dead (zeros) when the layer has no state.
inline std::vector<Piece> ReadPieces(const fx::debris::DebrisLayer& layer)
{
    using namespace fx::debris;
    std::vector<Piece> pieces(kPieceCount, Piece{});
    if (!layer.Targets().Exist()) return pieces;
    std::array<std::vector<float>, kStateTextureCount> state;
    for (int s = 0; s < kStateTextureCount; ++s)
        state[s] = ReadTextureFloats(layer.Targets().Read().state[s].Texture(), kPieceCount, 1);
    for (int i = 0; i < kPieceCount; ++i) {
        const auto at = [&](int s, int c) { return state[s][static_cast<size_t>(i) * 4 + c]; };
        pieces[i] = {at(0, 0), at(0, 1), at(0, 2), at(0, 3), at(1, 0), at(1, 1), at(1, 2), at(1, 3),
                     at(2, 0), at(2, 1), at(2, 2), at(2, 3), at(3, 0), at(3, 1), at(3, 2), at(3, 3)};
    }
    return pieces;
}

inline int CountLive(const std::vector<Piece>& pieces)
{
    int live = 0;
    for (const Piece& p : pieces) live += p.life > 0.0f ? 1 : 0;
    return live;
}

} // namespace testsupport
