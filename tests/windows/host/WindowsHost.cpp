// A small Windows FFGL host that proves VivorERA.dll works inside a Windows process:
// it loads the one DLL by its path with LoadLibraryW, as hosts do, and drives it through
// plugMain only, in a WGL 4.1 core context of a hidden window.
//
//   vivor_winhost run <VivorERA.dll> <folder> [--private-documents]
//       information, version and parameter table; the thumbnail against
//       <folder>/thumbnail.pam; the frames of the parity cases from
//       <folder>/input into <folder>/windows (with the host-level checks of every frame);
//       the per-context caches with two contexts; the performance log written to the
//       documents folder the DLL finds through the shell; FreeLibrary and a second load
//       with the pass-time printout switched on; no compiler message on the debugger
//       output. --private-documents points the user's documents folder at a folder under
//       <folder> for the run (meant for a throwaway Wine prefix; without it the log is
//       not checked).
//   vivor_winhost old-gl <VivorERA.dll>
//       in a context below 4.1 (a driver limited to GL 3.3), instantiate is refused and the
//       shader compiler's message arrives on the debugger output.
//
// Prints one "ok:" or "FAIL:" line a check; exit code 0 when every check passed.
#include "DebugOutputListener.h"
#include "ModuleHost.h"
#include "ParityCases.h"
#include "VivorVersion.h"
#include "WglContext.h"

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <optional>
#include <regex>
#include <shlobj.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <windows.h>

namespace {

using namespace parity;
using winhost::HiddenWindow;
using winhost::WglContext;

constexpr char kInformation[] = "VH48 Vivor ERA API 2.1 type 0";
constexpr uint32_t kParameterCount = 22;

// [SECTION] Report

class Report {
public:
    bool Check(bool ok, const std::string& what)
    {
        ++mChecks;
        if (!ok) ++mFailures;
        std::printf("%s %s\n", ok ? "ok:  " : "FAIL:", what.c_str());
        std::fflush(stdout);
        return ok;
    }
    // One check for a list of faults: passes when it is empty, else prints each.
    bool Faults(const std::vector<std::string>& faults, const std::string& what)
    {
        for (const std::string& fault : faults) std::printf("      %s\n", fault.c_str());
        return Check(faults.empty(), what);
    }
    void Note(const std::string& text) { std::printf("      %s\n", text.c_str()); }
    int Finish(const char* name) const
    {
        std::printf("%s: %d of %d checks passed\n", name, mChecks - mFailures, mChecks);
        return mFailures ? 1 : 0;
    }

private:
    int mChecks = 0;
    int mFailures = 0;
};

// [SECTION] Small Windows helpers

// Command-line arguments and the narrow file calls use the ANSI code page.
std::wstring FromAnsi(const std::string& text)
{
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return wide;
}

std::string Utf8(const std::wstring& wide)
{
    if (wide.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string text(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], size, nullptr, nullptr);
    return text;
}

// "error <code>: <the system's text for it>"
std::string ErrorText(DWORD code)
{
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadText(const std::wstring& path)
{
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return {};
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    return text;
}

bool WriteText(const std::wstring& path, const std::string& text)
{
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// Sets or (with an empty value) removes a variable for this process and its C runtime,
// which the DLL shares (both use msvcrt.dll).
void SetEnv(const std::wstring& name, const std::wstring& value) { _wputenv((name + L"=" + value).c_str()); }

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The documents folder as the shell reports it (SHGetFolderPathW, personal folder, current path).
std::wstring ShellDocumentsFolder()
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return path;
}

// Points the current user's documents folder ("Personal" among the user shell folders) at
// another folder until destroyed, when the previous value is put back.
class DocumentsRedirect {
public:
    explicit DocumentsRedirect(const std::wstring& folder)
    {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &mKey,
                            nullptr) != ERROR_SUCCESS) {
            mKey = nullptr;
            return;
        }
        DWORD size = 0;
        const LONG found = RegQueryValueExW(mKey, L"Personal", nullptr, &mSavedType, nullptr, &size);
        if (found == ERROR_SUCCESS) {
            mSaved.resize(size);
            if (RegQueryValueExW(mKey, L"Personal", nullptr, &mSavedType, mSaved.data(), &size) != ERROR_SUCCESS)
                return; // keep what is there rather than lose it
            mSaved.resize(size);
            mHadValue = true;
        } else if (found != ERROR_FILE_NOT_FOUND) {
            return;
        }
        mActive = Set(REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                      static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    }
    ~DocumentsRedirect()
    {
        if (!mKey) return;
        if (mActive) {
            if (mHadValue)
                Set(mSavedType, mSaved.data(), static_cast<DWORD>(mSaved.size()));
            else
                RegDeleteValueW(mKey, L"Personal");
        }
        RegCloseKey(mKey);
    }
    DocumentsRedirect(const DocumentsRedirect&) = delete;
    DocumentsRedirect& operator=(const DocumentsRedirect&) = delete;
    bool active() const { return mActive; }

private:
    static constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    bool Set(DWORD type, const BYTE* value, DWORD size)
    {
        return RegSetValueExW(mKey, L"Personal", 0, type, value, size) == ERROR_SUCCESS;
    }
    HKEY mKey = nullptr;
    bool mActive = false;
    bool mHadValue = false;
    DWORD mSavedType = REG_EXPAND_SZ;
    std::vector<BYTE> mSaved;
};

// Sends the C runtime's standard error stream, which the DLL shares, to a file until
// Stop; returns what was written.
class StderrCapture {
public:
    explicit StderrCapture(const std::wstring& path) : mPath(path)
    {
        std::fflush(stderr);
        mSaved = _dup(2);
        const int file = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (mSaved >= 0 && file >= 0) mActive = _dup2(file, 2) == 0;
        if (file >= 0) _close(file);
    }
    ~StderrCapture() { Stop(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    bool active() const { return mActive; }
    std::string Stop()
    {
        if (mSaved >= 0) {
            std::fflush(stderr);
            _dup2(mSaved, 2);
            _close(mSaved);
            mSaved = -1;
        }
        return ReadText(mPath);
    }

private:
    std::wstring mPath;
    int mSaved = -1;
    bool mActive = false;
};

// [SECTION] The module, loaded as hosts load it

int sLogCalls = 0;
void FFGL_CALL CountLogCall(char*) { ++sLogCalls; }

class LoadedModule {
public:
    // LoadLibraryW with the path alone: Windows then looks for the DLLs it imports in the
    // host's folder and the system folders, not in the plugin's folder.
    explicit LoadedModule(const std::wstring& path) : mModule(LoadLibraryW(path.c_str())), mError(GetLastError()) { }
    ~LoadedModule() { Free(); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    explicit operator bool() const { return mModule != nullptr; }
    DWORD error() const { return mError; }
    PlugMain plugMain() const { return reinterpret_cast<PlugMain>(Symbol("plugMain")); }
    using SetLogCallbackFn = void(FFGL_CALL*)(FFGLLogCallback);
    SetLogCallbackFn setLogCallback() const { return reinterpret_cast<SetLogCallbackFn>(Symbol("SetLogCallback")); }
    bool Free()
    {
        const bool freed = mModule && FreeLibrary(mModule);
        mModule = nullptr;
        return freed;
    }

private:
    void* Symbol(const char* name) const
    {
        return mModule ? reinterpret_cast<void*>(GetProcAddress(mModule, name)) : nullptr;
    }
    HMODULE mModule;
    DWORD mError;
};

std::wstring FileNameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// [SECTION] Steps of the run

std::vector<Picture> ReadInputs(const std::string& folder)
{
    std::vector<Picture> inputs;
    for (int n = 0; n < kInputFrames; ++n) {
        Picture picture = ReadPam(folder + "\\input\\" + InputName(n) + ".pam");
        if (!picture || picture.width != kWidth || picture.height != kHeight) return {};
        inputs.push_back(std::move(picture));
    }
    return inputs;
}

void CheckInformation(Report& report, const ModuleHost& host)
{
    report.Check(host.Information() == kInformation, "information record: " + host.Information());
    const uint32_t count = host.NumParameters();
    std::vector<std::string> faults;
    for (uint32_t i = 0; i < count && count == kParameterCount; ++i)
        if (host.ParameterName(i).empty()) faults.push_back("parameter " + std::to_string(i) + " has no name");
    float value = 0.0f;
    const int renderScale = host.ParameterIndex("Render_Scale");
    if (renderScale < 0 || !host.OptionValue(static_cast<uint32_t>(renderScale), "50%", value))
        faults.push_back("Render_Scale has no option \"50%\"");
    report.Faults(faults, "parameter table: " + std::to_string(count) + " parameters, named, options labelled");
}

// The version and the thumbnail as a host's effect browser reads them: the plugin version
// is the project's; the thumbnail comes in two calls (size with a null buffer, then the
// pixels, rows from the top), equal to <folder>\thumbnail.pam, the picture embedded at
// build time; a null record and a buffer of another size fail.
void CheckVersionAndThumbnail(Report& report, const ModuleHost& host, const std::string& folder)
{
    FFMixed none;
    none.PointerValue = nullptr;
    const auto* extended =
        static_cast<const PluginExtendedInfoStruct*>(host.Call(FF_GET_EXTENDED_INFO, none).PointerValue);
    report.Check(extended && extended->PluginMajorVersion == VIVOR_VERSION_MAJOR &&
                     extended->PluginMinorVersion == VIVOR_VERSION_MINOR,
                 "plugin version is the project's, " VIVOR_VERSION_STRING);

    const Picture stored = ReadPam(folder + "\\thumbnail.pam");
    if (!report.Check(static_cast<bool>(stored), "the stored thumbnail " + folder + "\\thumbnail.pam is readable"))
        return;
    GetThumbnailStruct request{0, 0, nullptr};
    const bool sized = host.CallPointer(FF_GET_THUMBNAIL, &request) == FF_SUCCESS;
    report.Check(sized && request.width == static_cast<uint32_t>(stored.width) &&
                     request.height == static_cast<uint32_t>(stored.height),
                 "thumbnail size query: " + std::to_string(request.width) + " x " + std::to_string(request.height));
    if (!sized) return;
    const size_t stride = size_t{request.width} * 4;
    std::vector<uint8_t> pixels(stride * request.height + 16, 0xA5);
    request.rgbaPixelBuffer = pixels.data();
    const bool filled = host.CallPointer(FF_GET_THUMBNAIL, &request) == FF_SUCCESS;
    const bool sameSize = request.width == static_cast<uint32_t>(stored.width) &&
        request.height == static_cast<uint32_t>(stored.height);
    size_t differing = 0;
    for (uint32_t row = 0; filled && sameSize && row < request.height; ++row) {
        // Picture rows are bottom first, the thumbnail's top first.
        const uint8_t* want = &stored.rgba[(stored.height - 1 - row) * stride];
        for (size_t i = 0; i < stride; ++i) differing += pixels[row * stride + i] != want[i];
    }
    bool guarded = true;
    for (size_t i = stride * request.height; i < pixels.size(); ++i) guarded = guarded && pixels[i] == 0xA5;
    report.Check(filled && sameSize && differing == 0 && guarded,
                 "thumbnail pixels equal the stored picture (" + std::to_string(differing) + " bytes differ)");
    GetThumbnailStruct wrong{request.width + 1, request.height, pixels.data()};
    report.Check(host.CallPointer(FF_GET_THUMBNAIL, nullptr) == FF_FAIL &&
                     host.CallPointer(FF_GET_THUMBNAIL, &wrong) == FF_FAIL,
                 "thumbnail: a null record and a buffer of another size fail");
}

void RenderParityFrames(Report& report, const ModuleHost& host, const std::vector<Picture>& inputs,
                        const std::string& folder)
{
    CreateDirectoryW(FromAnsi(folder + "\\windows").c_str(), nullptr);
    for (const Case& c : Cases()) {
        std::vector<Picture> frames;
        const std::vector<std::string> faults = RenderCase(host, c, inputs, frames);
        bool written = frames.size() == static_cast<size_t>(c.frames);
        for (size_t n = 0; n < frames.size(); ++n) {
            const std::string path = folder + "\\windows\\" + FrameName(c, static_cast<int>(n));
            written = WritePam(path + ".pam", frames[n]) && WritePng(path + ".png", frames[n]) && written;
        }
        report.Faults(faults,
                      std::string("case ") + c.name + ": " + std::to_string(frames.size()) +
                          " frames drawn, premultiplied, GL state restored");
        report.Check(written, std::string("case ") + c.name + ": pictures written to " + folder + "\\windows");
    }
}

// Per-context caches (programs, shared render targets) keyed by wglGetCurrentContext: two
// contexts that share nothing, at "50%" (which draws through the shared target pool), one
// instance in the first and two in the second, one of those torn down between frames.
// Each instance's n-th frame has to match the first context's n-th frame.
void CheckTwoContexts(Report& report, const ModuleHost& host, const HiddenWindow& window, const WglContext& first,
                      const Picture& input)
{
    WglContext second;
    std::string error;
    if (!report.Check(second.Create(window, 4, 1, error),
                      "a second 4.1 core context, sharing nothing" + (error.empty() ? "" : ": " + error)))
        return;

    struct Side {
        const WglContext& context;
        std::unique_ptr<Texture> input;
        std::unique_ptr<FloatTarget> target;
    };
    Side a{first, nullptr, nullptr}, b{second, nullptr, nullptr};
    std::vector<std::string> faults;
    auto enter = [&](Side& side) {
        side.context.MakeCurrent();
        if (!side.input) side.input = std::make_unique<Texture>(input);
        if (!side.target) side.target = std::make_unique<FloatTarget>(kWidth, kHeight);
    };
    auto instantiate = [&](const char* name) {
        void* instance = host.Instantiate(kWidth, kHeight);
        std::string setError;
        if (!instance)
            faults.push_back(std::string(name) + ": instantiate refused");
        else if (!host.SetParameter(instance, "Render_Scale", "50%", 0.0f, setError))
            faults.push_back(std::string(name) + ": " + setError);
        return instance;
    };
    auto frame = [&](Side& side, void* instance, const char* name, int n) {
        Frame result = RenderFrame(host, instance, *side.input, *side.target, HostTimeOf(n));
        for (const std::string& fault : result.faults) faults.push_back(std::string(name) + ": " + fault);
        return result.picture;
    };
    auto same = [&](const Picture& want, const Picture& got, const std::string& what) {
        const Difference d = Compare(want, got, kTolerance);
        if (d.withinTolerance < kRequiredShare)
            faults.push_back(what + ": " + std::to_string(100.0 * d.withinTolerance) + " % of pixels match");
    };

    enter(a);
    void* x = instantiate("first context, instance 1");
    const Picture a0 = x ? frame(a, x, "first context, frame 0", 0) : Picture{};
    enter(b);
    void* y1 = instantiate("second context, instance 1");
    void* y2 = instantiate("second context, instance 2");
    if (x && y1 && y2) {
        same(a0, frame(b, y1, "second context, instance 1", 0), "second context, instance 1, frame 0");
        same(a0, frame(b, y2, "second context, instance 2", 0), "second context, instance 2, frame 0");
        host.Deinstantiate(y1);
        y1 = nullptr;
        const Picture b1 = frame(b, y2, "second context after a teardown", 1);
        enter(a);
        same(frame(a, x, "first context, frame 1", 1), b1, "second context after a teardown, frame 1");
    }
    enter(b);
    for (void* instance : {y1, y2})
        if (instance) host.Deinstantiate(instance);
    b.input.reset();
    b.target.reset();
    enter(a);
    if (x) host.Deinstantiate(x);
    report.Faults(faults, "two contexts: instances in each render the same frames, a teardown in one leaves the other");
    first.MakeCurrent();
}

// The performance log: on for every instance while "perf_on" exists in the documents
// folder the DLL gets from the shell. An instance's first line comes with its first frame
// at least 5 s after its first one: the instance made at the start of the run renders
// until its line is there (the other steps have taken part of those seconds).
void CheckPerfLog(Report& report, const ModuleHost& host, void* instance, const std::wstring& logFolder,
                  const std::wstring& profileLogFolder)
{
    const std::wstring log = logFolder + L"perf.log";
    Texture input(Picture{64, 36, std::vector<uint8_t>(64 * 36 * 4, 128)});
    FloatTarget target(64, 36);
    // Other instances log too; the line of this one is the one waited for.
    constexpr char kOurs[] = "   64x36    scale 100%";
    std::vector<std::string> faults;
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int n = 1;
         (text = ReadText(log)).find(kOurs) == std::string::npos && std::chrono::steady_clock::now() < deadline; ++n) {
        Frame frame = RenderFrame(host, instance, input, target, HostTimeOf(n));
        faults.insert(faults.end(), frame.faults.begin(), frame.faults.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    report.Faults(faults, "frames of the logging instance");
    if (!report.Check(!text.empty(), "perf.log written in the documents folder's VexaFX folder, " + Utf8(logFolder)))
        return;
    // "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n"
    static const std::regex kLine(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Vivor ERA {9}( *\d+)x(\d+ *) scale +\d+%)"
        R"(  +[0-9.]+ fps  gpu +-?[0-9.]+ ms \(max +[0-9.]+\)  cpu +[0-9.]+ ms \(max +[0-9.]+\))");
    bool allMatch = text.back() == '\n' && text.find('\r') == std::string::npos;
    bool ours = false;
    for (const std::string& line : Lines(text)) {
        allMatch = std::regex_match(line, kLine) && allMatch;
        if (!ours && line.find(kOurs) != std::string::npos) report.Note("perf.log: " + line);
        ours = ours || line.find(kOurs) != std::string::npos;
    }
    report.Check(allMatch, "every perf.log line has the log's format and ends in a bare line feed");
    report.Check(ours, "a line for the 64 x 36 instance at full scale");
    report.Check(!Exists(profileLogFolder + L"perf.log"), "no perf.log in the USERPROFILE candidate folder");
}

// The pass-time printout: every 30 frames one line on standard error, when FX_PASS_TIMES
// was present at load.
void CheckPassTimes(Report& report, const std::string& printed, int frames)
{
    int lines = 0;
    bool valid = true;
    for (const std::string& line : Lines(printed)) {
        if (line.rfind("passes ms:", 0) != 0) continue;
        ++lines;
        double t[9] = {};
        const int read = std::sscanf(line.c_str(),
                                     "passes ms: stab %lf matte %lf fields %lf hist %lf pre %lf state %lf main %lf "
                                     "blit %lf debris %lf",
                                     &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &t[7], &t[8]);
        valid = valid && read == 9 && t[6] > 0.0;
    }
    if (lines) report.Note("standard error: " + Lines(printed).front());
    report.Check(lines == frames / 30 && valid,
                 std::to_string(frames) + " frames printed " + std::to_string(lines) + " pass-time lines (want " +
                     std::to_string(frames / 30) + ") with nine sections and a main pass time");
}

int Run(const std::wstring& dll, const std::string& folder, bool privateDocuments)
{
    Report report;
    const std::wstring wideFolder = FromAnsi(folder);

    // The environment the DLL reads: the host's clock, the log and printout off, and a
    // user profile of its own so that the documents folder is the only log candidate.
    SetEnv(L"FX_DEMO_CLOCK", L"1");
    for (const wchar_t* name : {L"FX_PERF", L"FX_PASS_TIMES", L"OneDrive", L"PUBLIC"}) SetEnv(name, L"");
    const std::wstring profile = wideFolder + L"\\profile";
    const std::wstring profileLogFolder = profile + L"\\Documents\\VexaFX\\";
    for (const std::wstring& dir : {profile, profile + L"\\Documents", profileLogFolder})
        CreateDirectoryW(dir.c_str(), nullptr);
    DeleteFileW((profileLogFolder + L"perf.log").c_str());
    SetEnv(L"USERPROFILE", profile);

    HiddenWindow window;
    WglContext context;
    std::string error;
    if (!report.Check(window.Create(error) && context.Create(window, 4, 1, error) && context.MakeCurrent() &&
                          winhost::LoadHostGlEntryPoints(),
                      "hidden window, pixel format, 4.1 core context" + (error.empty() ? "" : ": " + error)))
        return report.Finish("WindowsHost");
    report.Note("GL " + winhost::CurrentGlDescription());
    winhost::DebugOutputListener debugOutput;
    report.Check(debugOutput.Start(error), "listening to the debugger output" + (error.empty() ? "" : ": " + error));

    // A documents folder of the run's own, with a name beyond ASCII, holding the marker.
    std::optional<DocumentsRedirect> redirect;
    const std::wstring documents = wideFolder + L"\\Dokumente \u00c4\u00d6\u00dc \u6587\u6863";
    const std::wstring logFolder = documents + L"\\VexaFX\\";
    if (privateDocuments) {
        CreateDirectoryW(documents.c_str(), nullptr);
        CreateDirectoryW(logFolder.c_str(), nullptr);
        DeleteFileW((logFolder + L"perf.log").c_str());
        redirect.emplace(documents);
        report.Check(redirect->active() && ShellDocumentsFolder() == documents,
                     "the shell's documents folder is now " + Utf8(documents));
        report.Check(WriteText(logFolder + L"perf_on", ""), "marker perf_on in " + Utf8(logFolder));
    } else {
        report.Note("performance log not checked (needs --private-documents)");
    }

    // [First load]
    const std::vector<Picture> inputs = ReadInputs(folder);
    report.Check(!inputs.empty(), "input pictures read from " + folder + "\\input");
    StderrCapture firstStderr(wideFolder + L"\\stderr-first-load.txt");
    {
        LoadedModule module(dll);
        if (!report.Check(module && module.plugMain() && module.setLogCallback(),
                          "LoadLibraryW(\"" + Utf8(dll) + "\")" +
                              (module ? "" : " (" + ErrorText(module.error()) + ")") +
                              ", plugMain and SetLogCallback found"))
            return report.Finish("WindowsHost");
        ModuleHost host(module.plugMain());
        module.setLogCallback()(&CountLogCall);
        CheckInformation(report, host);
        CheckVersionAndThumbnail(report, host, folder);
        report.Check(host.Initialise(), "initialise");

        void* logging = host.Instantiate(64, 36);
        if (logging) {
            Texture input(inputs.empty() ? Picture{64, 36, std::vector<uint8_t>(64 * 36 * 4, 128)} : inputs[0]);
            FloatTarget target(64, 36);
            report.Faults(RenderFrame(host, logging, input, target, HostTimeOf(0)).faults,
                          "a 64 x 36 instance renders its first frame");
        }
        if (!inputs.empty()) RenderParityFrames(report, host, inputs, folder);
        if (!inputs.empty()) CheckTwoContexts(report, host, window, context, inputs[0]);
        if (logging && privateDocuments) CheckPerfLog(report, host, logging, logFolder, profileLogFolder);
        report.Check(logging && host.Deinstantiate(logging), "deinstantiate");
        report.Check(host.Deinitialise(), "deinitialise");
        report.Check(sLogCalls == 0, "the host's log callback was never called");
        module.setLogCallback()(nullptr);
        report.Check(module.Free() && !GetModuleHandleW(FileNameOf(dll).c_str()), "FreeLibrary unloads the DLL");
    }
    const std::string firstPrinted = firstStderr.Stop();
    report.Check(firstStderr.active() && firstPrinted.find("passes ms:") == std::string::npos,
                 "no pass-time printout without FX_PASS_TIMES");

    // [Second load] with the pass-time printout, which the DLL reads when it is loaded.
    SetEnv(L"FX_PASS_TIMES", L"1");
    StderrCapture secondStderr(wideFolder + L"\\stderr-second-load.txt");
    {
        LoadedModule module(dll);
        if (!report.Check(module && module.plugMain(),
                          "second LoadLibraryW, plugMain found" +
                              (module ? "" : " (" + ErrorText(module.error()) + ")")))
            return report.Finish("WindowsHost");
        ModuleHost host(module.plugMain());
        report.Check(host.Information() == kInformation && host.Initialise(), "information and initialise again");
        void* instance = host.Instantiate(64, 36);
        constexpr int kFrames = 30;
        std::vector<std::string> faults;
        if (instance) {
            Texture input(Picture{64, 36, std::vector<uint8_t>(64 * 36 * 4, 200)});
            FloatTarget target(64, 36);
            for (int n = 0; n < kFrames; ++n) {
                const Frame frame = RenderFrame(host, instance, input, target, HostTimeOf(n));
                faults.insert(faults.end(), frame.faults.begin(), frame.faults.end());
            }
        }
        report.Faults(faults, "an instance of the reloaded DLL renders " + std::to_string(kFrames) + " frames");
        report.Check(instance && host.Deinstantiate(instance) && host.Deinitialise(), "deinstantiate, deinitialise");
        report.Check(module.Free(), "FreeLibrary");
    }
    CheckPassTimes(report, secondStderr.Stop(), 30);
    SetEnv(L"FX_PASS_TIMES", L"");

    debugOutput.Stop();
    const std::string debugText = debugOutput.Text();
    report.Check(debugText.empty(),
                 "nothing on the debugger output while every program compiles" +
                     (debugText.empty() ? "" : ": " + Lines(debugText).front()));
    if (privateDocuments) {
        DeleteFileW((logFolder + L"perf_on").c_str());
        redirect.reset();
    }
    return report.Finish("WindowsHost");
}

// [SECTION] A driver without GL 4.1

int OldGl(const std::wstring& dll)
{
    Report report;
    HiddenWindow window;
    WglContext context;
    std::string error;
    if (!report.Check(window.Create(error), "hidden window and pixel format" + (error.empty() ? "" : ": " + error)))
        return report.Finish("WindowsHostOldGl");
    std::string refused;
    const bool modern = context.Create(window, 4, 1, refused);
    WglContext older;
    const bool made = modern ? context.MakeCurrent() : older.Create(window, 3, 3, error) && older.MakeCurrent();
    if (!report.Check(made && winhost::LoadHostGlEntryPoints(),
                      "a 3.3 core context" + (error.empty() ? "" : ": " + error)))
        return report.Finish("WindowsHostOldGl");
    report.Note("GL " + winhost::CurrentGlDescription());
    if (!report.Check(!modern, "the driver offers no 4.1 context (run with MESA_GL_VERSION_OVERRIDE=3.3)"))
        return report.Finish("WindowsHostOldGl");

    winhost::DebugOutputListener debugOutput;
    report.Check(debugOutput.Start(error), "listening to the debugger output" + (error.empty() ? "" : ": " + error));
    {
        LoadedModule module(dll);
        if (!report.Check(module && module.plugMain(),
                          "LoadLibraryW, plugMain found" + (module ? "" : " (" + ErrorText(module.error()) + ")")))
            return report.Finish("WindowsHostOldGl");
        ModuleHost host(module.plugMain());
        report.Check(host.Initialise(), "initialise");
        void* instance = host.Instantiate(64, 36);
        report.Check(instance == nullptr, "instantiate is refused: the effect's programs need GLSL 4.10");
        if (instance) host.Deinstantiate(instance);
        report.Check(host.Deinitialise(), "deinitialise");
        report.Check(module.Free(), "FreeLibrary");
    }
    debugOutput.Stop();
    const std::string text = debugOutput.Text();
    const bool named = text.find("Vertex Shader error: ") != std::string::npos ||
        text.find("Fragment Shader error: ") != std::string::npos;
    if (!text.empty()) report.Note("debugger output: " + Lines(text).front());
    report.Check(named, "the compiler's message is on the debugger output, with its stage");
    return report.Finish("WindowsHostOldGl");
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "run" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "--private-documents")))
        return Run(FromAnsi(argv[2]), argv[3], argc == 5);
    if (mode == "old-gl" && argc == 3) return OldGl(FromAnsi(argv[2]));
    std::fprintf(stderr,
                 "usage: vivor_winhost run <VivorERA.dll> <folder> [--private-documents]\n"
                 "       vivor_winhost old-gl <VivorERA.dll>\n");
    return 2;
}
