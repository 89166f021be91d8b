/*
 * Turns GLSL sources into a linked GL program and sets its uniforms by name. Compile first asks
 * the ProgramCache for a program with the same context and key; only on a miss does it compile the
 * stages, link them into mOwnProgram and hand the result to the cache. While mCacheEntry is set,
 * mProgram is therefore borrowed from the cache, and FreeGLResources gives it back instead of
 * deleting it. FreeGLResources must run before destruction, because the destructor makes no GL
 * calls.
 */
#include "ffgl/FFGLShader.h"

#include "ffgl/ContextRelease.h"
#include "ffgl/DebugLabel.h"
#include "ffgl/ProgramCache.h"
#include "platform/Platform.h"

#include <atomic>
#include <cassert>

namespace ffglex {
namespace {
// Atomic because caches on different threads add to the same count.
std::atomic<unsigned long long> sLookupCount{0};

const char* stagePrefix(GLenum stage)
{
    switch (stage) {
    case GL_VERTEX_SHADER:
        return "Vertex Shader error: ";
    case GL_GEOMETRY_SHADER:
        return "Geometry Shader error: ";
    default:
        return "Fragment Shader error: ";
    }
}

std::string infoLog(GLuint object, bool program)
{
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminator in the length, so 1 is an empty log just as 0 is.
    if (length <= 1) return std::string();
    std::string log(static_cast<size_t>(length), '\0');
    if (program)
        glGetProgramInfoLog(object, length, nullptr, &log[0]);
    else
        glGetShaderInfoLog(object, length, nullptr, &log[0]);
    // Cuts the terminator off: a five-character log reports length 6, fills a six-byte string and
    // ends up with size 5.
    log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    return log;
}
} // namespace

// [SECTION] UniformLocationCache

GLint UniformLocationCache::Find(GLuint program, const char* name)
{
    if (!program || !name) return -1;
    // Only one container holds entries at a time; an empty map means the list is in use.
    if (mMap.empty()) {
        for (const auto& item : mList)
            if (item.first == name) return item.second;
    } else if (auto it = mMap.find(name); it != mMap.end()) {
        return it->second;
    }
    const GLint location = glGetUniformLocation(program, name);
    ++sLookupCount;
    // The first 20 names go into the list. The 21st finds it full, moves those 20 into the map and
    // joins them there; from then on the map is not empty, so later names go straight to it until
    // Clear.
    if (mMap.empty() && mList.size() < kListLimit) {
        mList.emplace_back(name, location);
    } else {
        if (mMap.empty())
            for (auto& item : mList) mMap.emplace(std::move(item.first), item.second);
        mList.clear();
        mMap.emplace(name, location);
    }
    return location;
}

// Entries do not record which program they belong to, so this must run whenever the owner's
// program changes; otherwise Find would return locations of the previous one.
void UniformLocationCache::Clear()
{
    mList.clear();
    mMap.clear();
}

unsigned long long UniformLocationCache::LookupCount() { return sLookupCount; }

// [SECTION] FFGLShader

FFGLShader::~FFGLShader()
{
    // No GL here: the host may have no context current. Clean-up released everything.
    assert(mProgram == 0 && mOwnProgram == 0 && mVertexShader == 0 && mFragmentShader == 0);
}

GLuint FFGLShader::compileStage(GLenum stage, const std::string& source, const std::string& label)
{
    GLuint shader = glCreateShader(stage);
    if (!shader) return 0;
    const char* text = source.c_str();
    // A null length array tells GL to read up to the terminator. GL copies the text, so `source`
    // need not outlive the call.
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // The log belongs to the shader object, so it is read before the delete below.
        platform::DebuggerOutput(std::string(stagePrefix(stage)) + (label.empty() ? "" : "[" + label + "] ") +
                                 infoLog(shader, false));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Compiles the stages and links them into mOwnProgram; on failure the caller frees what
// was made.
bool FFGLShader::linkProgram(const std::string& vertexSource, const std::string& fragmentSource,
                             const std::string& geometrySource, const std::string& label)
{
    mVertexShader = compileStage(GL_VERTEX_SHADER, vertexSource, label);
    if (!mVertexShader) return false;
    if (!geometrySource.empty()) {
        mGeometryShader = compileStage(GL_GEOMETRY_SHADER, geometrySource, label);
        if (!mGeometryShader) return false;
    }
    if (!fragmentSource.empty()) {
        mFragmentShader = compileStage(GL_FRAGMENT_SHADER, fragmentSource, label);
        if (!mFragmentShader) return false;
    }
    mOwnProgram = glCreateProgram();
    if (!mOwnProgram) return false;
    glAttachShader(mOwnProgram, mVertexShader);
    if (mGeometryShader) glAttachShader(mOwnProgram, mGeometryShader);
    if (mFragmentShader) glAttachShader(mOwnProgram, mFragmentShader);
    // Varyings take effect only at link time, so they are set before glLinkProgram. `names` points
    // into mVaryings, which stays unchanged meanwhile; interleaved means all of them are captured
    // into one buffer.
    if (!mVaryings.empty()) {
        std::vector<const char*> names;
        for (const std::string& v : mVaryings) names.push_back(v.c_str());
        glTransformFeedbackVaryings(mOwnProgram, static_cast<GLsizei>(names.size()), names.data(),
                                    GL_INTERLEAVED_ATTRIBS);
    }
    glLinkProgram(mOwnProgram);
    GLint linked = GL_FALSE;
    glGetProgramiv(mOwnProgram, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return true;
    platform::DebuggerOutput(std::string("Fragment Shader error: ") + (label.empty() ? "" : "[" + label + "] ") +
                             infoLog(mOwnProgram, true));
    return false;
}

bool FFGLShader::Compile(const std::string& vertexSource, const std::string& fragmentSource, const std::string& label,
                         const std::string& geometrySource, const std::vector<std::string>& varyings)
{
    // These refusals come before FreeGLResources, so a rejected call leaves the previous program
    // usable. A missing fragment stage is accepted only when there are varyings to capture.
    if (vertexSource.empty()) return false;
    if (fragmentSource.empty() && varyings.empty()) return false;
    // Must come before mContext is overwritten: the old names are released in the context they
    // were made in.
    FreeGLResources();
    mVaryings = varyings;

    void* context = platform::CurrentGLContext();
    mContext = context;
    // The label is not part of the key, so shaders with equal sources but different labels share
    // one program, and the latest non-empty label is the one a capture shows.
    std::string key = ProgramCache::MakeKey(vertexSource, geometrySource, fragmentSource, varyings);
    ProgramCache& cache = ProgramCache::Instance();
    if (ProgramCache::Entry* entry = cache.Acquire(context, key)) {
        mCacheEntry = entry;
        mProgram = entry->program;
        mLocations.Clear();
        LabelObject(GL_PROGRAM, mProgram, label.c_str());
        return true;
    }

    // Releases whatever stages or program linkProgram had made before it failed, then returns
    // false.
    if (!linkProgram(vertexSource, fragmentSource, geometrySource, label)) return FreeGLResources(), false;

    // The linked program keeps working without its shader objects.
    for (GLuint* shader : {&mVertexShader, &mGeometryShader, &mFragmentShader}) {
        if (*shader) {
            // Deleting a shader that is still attached only marks it for deletion; detaching first
            // lets GL free it now.
            glDetachShader(mOwnProgram, *shader);
            glDeleteShader(*shader);
            *shader = 0;
        }
    }
    mProgram = mOwnProgram;
    // Ownership passes to the cache here. If mOwnProgram kept the name, FreeGLResources would
    // release the program a second time, although other shaders may share it.
    mOwnProgram = 0;
    mCacheEntry = cache.Insert(context, std::move(key), mProgram);
    mLocations.Clear();
    LabelObject(GL_PROGRAM, mProgram, label.c_str());
    return true;
}

void FFGLShader::FreeGLResources()
{
    // A cached program may have other users, so only this object's hold on it is dropped.
    if (mCacheEntry) {
        ProgramCache::Instance().Release(mCacheEntry);
        mCacheEntry = nullptr;
        mProgram = 0;
    }
    for (GLuint* shader : {&mVertexShader, &mGeometryShader, &mFragmentShader}) {
        // Goes through the recorded context rather than a direct glDeleteShader, since another
        // context may be current by now and the same number could name a different object there.
        ReleaseInContext(mContext, GlKind::Shader, *shader);
        *shader = 0;
    }
    ReleaseInContext(mContext, GlKind::Program, mOwnProgram);
    mOwnProgram = 0;
    mProgram = 0;
    mLocations.Clear();
}

// glUniform calls write to the program in use, so this shader's program must be bound before any
// Set overload. A name the program lacks gives -1 and is skipped.
void FFGLShader::Set(const char* name, float x)
{
    if (GLint l = FindUniform(name); l >= 0) glUniform1f(l, x);
}
void FFGLShader::Set(const char* name, float x, float y)
{
    if (GLint l = FindUniform(name); l >= 0) glUniform2f(l, x, y);
}
void FFGLShader::Set(const char* name, float x, float y, float z)
{
    if (GLint l = FindUniform(name); l >= 0) glUniform3f(l, x, y, z);
}
void FFGLShader::Set(const char* name, float x, float y, float z, float w)
{
    if (GLint l = FindUniform(name); l >= 0) glUniform4f(l, x, y, z, w);
}
// Also serves samplers and bools. The argument type picks the overload: Set("gain", 1) lands here
// and GL rejects it for a float uniform, while 1.0f reaches the float version.
void FFGLShader::Set(const char* name, int value)
{
    if (GLint l = FindUniform(name); l >= 0) glUniform1i(l, value);
}

} // namespace ffglex
