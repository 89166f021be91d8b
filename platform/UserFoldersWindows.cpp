// Windows bodies of the user-folder functions: the shell's documents folder (looked up
// at run time so the module does not import shell32), wide-character file calls.
#ifdef _WIN32

#include "platform/UserFolders.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace platform {

namespace {

// UTF-8 to UTF-16, rejecting invalid sequences; a string that is not valid UTF-8 is
// taken to be in the ANSI code page (environment values arrive that way).
std::wstring widen(const std::string& text)
{
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    // Strict UTF-8 goes first because the ANSI pass rejects little. A lone byte 0xE9 is invalid
    // UTF-8, so the first pass yields 0 and the second reads it in the system code page.
    for (const UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        // This call only measures. The explicit length leaves the terminator out of the count, so
        // the result needs no trimming.
        const int wide = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
        if (wide <= 0) continue;
        std::wstring result(static_cast<size_t>(wide), L'\0');
        if (MultiByteToWideChar(codePage, flags, text.data(), length, &result[0], wide) == wide) return result;
    }
    return {};
}

std::string narrowUtf8(const wchar_t* text)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // Passing -1 counts the terminator too: 0 means failure and 1 an empty text, and both give an
    // empty string.
    if (bytes <= 1) return {};
    std::string result(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], bytes, nullptr, nullptr) != bytes) return {};
    result.pop_back(); // the terminator
    return result;
}

} // namespace

std::optional<std::string> GetEnv(const char* name)
{
#ifdef _MSC_VER
#pragma warning(suppress : 4996)
#endif
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string DocumentsFolder(const EnvLookup&)
{
    using GetFolderPathFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    constexpr int kPersonalFolder = 5; // CSIDL_PERSONAL
    constexpr DWORD kCurrentPath = 0;  // SHGFP_TYPE_CURRENT

    HMODULE shell = LoadLibraryW(L"shell32.dll");
    if (!shell) return {};
    std::string documents;
    const FARPROC proc = GetProcAddress(shell, "SHGetFolderPathW");
    if (proc) {
        const auto getFolderPath = reinterpret_cast<GetFolderPathFn>(reinterpret_cast<void*>(proc));
        // SHGetFolderPathW takes no buffer size and expects room for MAX_PATH characters.
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(getFolderPath(nullptr, kPersonalFolder, nullptr, kCurrentPath, path)))
            documents = narrowUtf8(path);
    }
    // Reached whether or not the lookup worked, so the load is always balanced; the path has been
    // copied out by now.
    FreeLibrary(shell);
    return documents;
}

std::vector<std::string> DiagnosticsFolderCandidates(const std::string& documents, const EnvLookup& env)
{
    std::vector<std::string> candidates;
    if (!documents.empty()) candidates.push_back(documents + "\\VexaFX\\");
    // Unset variables are skipped. A USERPROFILE of C:\Users\me adds
    // C:\Users\me\Documents\VexaFX\, which may repeat the first entry.
    for (const char* name : {"OneDrive", "USERPROFILE", "PUBLIC"})
        if (const auto base = env(name)) candidates.push_back(*base + "\\Documents\\VexaFX\\");
    return candidates;
}

bool PathExists(const std::string& path)
{
    struct _stat64 info;
    // A path that cannot be widened becomes empty, so the call fails and the answer is false.
    return _wstat64(widen(path).c_str(), &info) == 0;
}

bool AppendToFile(const std::string& path, const std::string& bytes)
{
    std::FILE* file = _wfopen(widen(path).c_str(), L"ab");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write. It also
    // flushes the buffer, so a full disk may show only here.
    return std::fclose(file) == 0 && written;
}

std::string LocalTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_s(&local, &now) != 0) return {};
    char text[32];
    // The text takes 19 characters plus the terminator, well within the 32.
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

} // namespace platform

#endif // _WIN32
