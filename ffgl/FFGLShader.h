// A GL program object: compiles through the process-wide ProgramCache and sets
// uniforms by name through a per-program location cache.
#pragma once

#include "ffgl/ProgramCache.h"

#include <GL/glew.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ffglex {

// Locations by name; a plain list while small, hashed beyond 20 names. A miss asks GL
// once and keeps the answer, -1 included.
class UniformLocationCache {
public:
    GLint Find(GLuint program, const char* name);
    void Clear();

    // Number of glGetUniformLocation calls made by every cache in the process.
    static unsigned long long LookupCount();

private:
    static constexpr size_t kListLimit = 20;
    std::vector<std::pair<std::string, GLint>> mList;
    std::unordered_map<std::string, GLint> mMap;
};

class FFGLShader {
public:
    FFGLShader() = default;
    ~FFGLShader();
    FFGLShader(const FFGLShader&) = delete;
    FFGLShader& operator=(const FFGLShader&) = delete;

    // Links vertex + fragment (and an optional geometry stage and feedback varyings),
    // sharing an already linked identical program of the current context. Compile and
    // link errors go to the debugger output, prefixed with the failing stage and `label`.
    bool Compile(const std::string& vertexSource, const std::string& fragmentSource,
                 const std::string& label = std::string(), const std::string& geometrySource = std::string(),
                 const std::vector<std::string>& varyings = {});
    bool IsReady() const { return mProgram != 0; }
    GLuint GetGLID() const { return mProgram; }
    void FreeGLResources();

    GLint FindUniform(const char* name) { return mLocations.Find(mProgram, name); }
    void Set(const char* name, float x);
    void Set(const char* name, float x, float y);
    void Set(const char* name, float x, float y, float z);
    void Set(const char* name, float x, float y, float z, float w);
    void Set(const char* name, int value);

private:
    GLuint compileStage(GLenum stage, const std::string& source, const std::string& label);
    bool linkProgram(const std::string& vertexSource, const std::string& fragmentSource,
                     const std::string& geometrySource, const std::string& label);

    void* mContext = nullptr; // current at the last compile
    GLuint mVertexShader = 0;
    GLuint mGeometryShader = 0;
    GLuint mFragmentShader = 0;
    GLuint mProgram = 0;
    GLuint mOwnProgram = 0; // a program held outside the cache (before it is added)
    std::vector<std::string> mVaryings;
    UniformLocationCache mLocations;
    ProgramCache::Entry* mCacheEntry = nullptr;
};

} // namespace ffglex
