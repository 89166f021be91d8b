// Reads the debris layer's piece state back from the GPU, and writes it, for tests,
// tools and the benchmark (the plugin itself never reads it back): all 96 pieces of the
// current set.
#pragma once

#include "fx/debris/DebrisLayer.h"

#include <GL/glew.h>

#include <array>
#include <vector>

namespace testsupport {

// One piece is one texel in each of the four state textures, and the members run in texture then
// channel order. ReadPieces fills this struct by position and WritePieces lists the same order, so
// a member moved here must move in both.
struct Piece {
    float posX = 0, posY = 0, velX = 0, velY = 0;   // S0
    float life = 0, grav = 0, ang = 0, spin = 0;    // S1
    float size = 0, sd = 0, spawned = 0, lifeS = 0; // S2
    float z = 0, vz = 0, tilt = 0, tspd = 0;        // S3
};

// Returns level 0 as RGBA floats, four per texel. The width and height must be the texture's real
// size, because glGetTexImage writes the whole level into the vector whatever its length. A zero
// name gives zeros.
inline std::vector<float> ReadTextureFloats(GLuint texture, int width, int height)
{
    std::vector<float> texels(static_cast<size_t>(width) * height * 4, 0.0f);
    if (!texture) return texels;
    // The caller's 2D binding on the active unit is put back afterwards, so a read between two
    // draws doesn't disturb them.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return texels;
}

// The current set; all dead (zeros) when there is no state.
inline std::vector<Piece> ReadPieces(const fx::debris::DebrisTargets& targets)
{
    using namespace fx::debris;
    std::vector<Piece> pieces(kPieceCount);
    if (!targets.Exist()) return pieces;
    std::array<std::vector<float>, kStateTextureCount> state;
    for (int s = 0; s < kStateTextureCount; ++s)
        state[s] = ReadTextureFloats(targets.Read().state[s].Texture(), kPieceCount, 1);
    for (int i = 0; i < kPieceCount; ++i) {
        // Component c of piece i sits at i * 4 + c: velX of piece 5 is channel 2 of S0, so
        // state[0][22].
        const auto at = [&](int s, int c) { return state[s][static_cast<size_t>(i) * 4 + c]; };
        pieces[i] = {at(0, 0), at(0, 1), at(0, 2), at(0, 3), at(1, 0), at(1, 1), at(1, 2), at(1, 3),
                     at(2, 0), at(2, 1), at(2, 2), at(2, 3), at(3, 0), at(3, 1), at(3, 2), at(3, 3)};
    }
    return pieces;
}

inline std::vector<Piece> ReadPieces(const fx::debris::DebrisLayer& layer) { return ReadPieces(layer.Targets()); }

// Replaces the current set (96 pieces).
inline void WritePieces(const fx::debris::DebrisTargets& targets, const std::vector<Piece>& pieces)
{
    using namespace fx::debris;
    std::array<std::vector<float>, kStateTextureCount> state;
    // Zeros first, so pieces missing from a short vector are written as dead; entries beyond
    // kPieceCount are ignored.
    for (auto& s : state) s.assign(static_cast<size_t>(kPieceCount) * 4, 0.0f);
    for (size_t i = 0; i < pieces.size() && i < static_cast<size_t>(kPieceCount); ++i) {
        const Piece& p = pieces[i];
        // Index s * 4 + c picks the channel: spin is values[7], the alpha of S1.
        const float values[16] = {p.posX, p.posY, p.velX,    p.velY,  p.life, p.grav, p.ang,  p.spin,
                                  p.size, p.sd,   p.spawned, p.lifeS, p.z,    p.vz,   p.tilt, p.tspd};
        for (int s = 0; s < kStateTextureCount; ++s)
            for (int c = 0; c < 4; ++c) state[s][i * 4 + c] = values[s * 4 + c];
    }
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    for (int s = 0; s < kStateTextureCount; ++s) {
        // This writes the same Read() side that ReadPieces reads, so the targets must already
        // exist. Only the contents change; the storage and its attachments stay.
        glBindTexture(GL_TEXTURE_2D, targets.Read().state[s].Texture());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPieceCount, 1, GL_RGBA, GL_FLOAT, state[s].data());
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

inline int CountLive(const std::vector<Piece>& pieces)
{
    int live = 0;
    // Life must be above zero, so zeroed and negative pieces both count as dead.
    for (const Piece& p : pieces) live += p.life > 0.0f ? 1 : 0;
    return live;
}

} // namespace testsupport
