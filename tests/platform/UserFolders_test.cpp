// The platform layer's user folders and file calls, on the real file system in a
// private temporary folder, with the environment given as a table.
#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Turns a table into the lookup the platform calls take, so a test never reads the real
// environment for these variables. A name missing from the table gives nullopt, while a name
// mapped to "" gives an empty string; the two stay distinct.
platform::EnvLookup EnvOf(std::map<std::string, std::string> vars)
{
    // Captured by value because the returned lookup outlives the parameter; a reference would
    // dangle once this function returns.
    return [vars](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the trailing X characters in place, so it needs this writable string
        // rather than a temporary.
        std::string pattern = (fs::temp_directory_path() / "userfolders-XXXXXX").string();
        // On failure the path stays empty. Tests assert on that before using it, since str() +
        // "/config" would otherwise name a folder at the file system's root.
        mPath = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~TempDir()
    {
        // The error_code overload reports failure without throwing a filesystem error, which would
        // end the program if it left a destructor.
        std::error_code ignored;
        if (!mPath.empty()) fs::remove_all(mPath, ignored);
    }
    const fs::path& path() const { return mPath; }
    std::string str() const { return mPath.string(); }

private:
    fs::path mPath;
};

// Binary mode keeps line endings and NUL bytes as stored. A file that cannot be opened reads as an
// empty string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifndef _WIN32

TEST(UserFoldersTest, DocumentsFolderFollowsXdgRules)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string home = tmp.str() + "/home";
    const std::string config = tmp.str() + "/config";
    fs::create_directories(config);
    {
        // The inner block closes the stream, so the text is on disk before DocumentsFolder looks
        // for it.
        std::ofstream out(config + "/user-dirs.dirs");
        // The commented-out entry and the desktop entry must both be passed over, $HOME expanded
        // and the final slash dropped, which leaves home + "/Papiers".
        out << "# written by xdg-user-dirs-update\n"
               "# XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\n"
               "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
               "XDG_DOCUMENTS_DIR=\"$HOME/Papiers/\"\n";
    }
    const std::string absolute = tmp.str() + "/absconfig";
    fs::create_directories(absolute);
    {
        std::ofstream out(absolute + "/user-dirs.dirs");
        out << "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
    }

    // The first row sets all three variables, so it proves precedence over a config file that
    // would also match. The home folder itself is never created, so the expected paths need not
    // exist.
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string want;
    } cases[] = {
        {"variable wins",
         {{"XDG_DOCUMENTS_DIR", "/data/Docs/"}, {"HOME", home}, {"XDG_CONFIG_HOME", config}},
         "/data/Docs"},
        {"config file relative to HOME", {{"HOME", home}, {"XDG_CONFIG_HOME", config}}, home + "/Papiers"},
        {"config file absolute", {{"HOME", home}, {"XDG_CONFIG_HOME", absolute}}, "/srv/docs"},
        {"no config file", {{"HOME", home}, {"XDG_CONFIG_HOME", tmp.str() + "/none"}}, home + "/Documents"},
        {"default config folder under HOME", {{"HOME", home}}, home + "/Documents"},
        {"nothing known", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::DocumentsFolder(EnvOf(c.env)), c.want) << c.what;
}

TEST(UserFoldersTest, CandidatesAreDocumentsThenHomeDocuments)
{
    struct Case {
        const char* what;
        std::string documents;
        std::map<std::string, std::string> env;
        // Order matters: the documents entry comes before the one built from HOME, and an empty or
        // absent source adds nothing.
        std::vector<std::string> want;
    } cases[] = {
        {"both", "/x/Docs", {{"HOME", "/h"}}, {"/x/Docs/VexaFX/", "/h/Documents/VexaFX/"}},
        {"duplicates stay", "/h/Documents", {{"HOME", "/h"}}, {"/h/Documents/VexaFX/", "/h/Documents/VexaFX/"}},
        {"no documents", "", {{"HOME", "/h"}}, {"/h/Documents/VexaFX/"}},
        {"no HOME", "/x/Docs", {}, {"/x/Docs/VexaFX/"}},
        {"none", "", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::DiagnosticsFolderCandidates(c.documents, EnvOf(c.env)), c.want) << c.what;
}

#endif // !_WIN32

TEST(UserFoldersTest, AppendCreatesOnlyTheFileAndKeepsBytes)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string file = (tmp.path() / "perf.log").string();

    EXPECT_FALSE(platform::PathExists(file));
    EXPECT_TRUE(platform::PathExists(tmp.str()));
    ASSERT_TRUE(platform::AppendToFile(file, "one\n"));
    // The explicit length 5 keeps the embedded NUL; built from the bare literal, the string would
    // end after "two".
    ASSERT_TRUE(platform::AppendToFile(file, std::string("two\0\n", 5)));
    EXPECT_TRUE(platform::PathExists(file));
    // 4 bytes from the first call and 5 from the second make 9, so the second call must append
    // rather than truncate.
    EXPECT_EQ(ReadFile(file), std::string("one\ntwo\0\n", 9));

    // A missing folder is never created.
    const fs::path missing = tmp.path() / "absent" / "perf.log";
    EXPECT_FALSE(platform::AppendToFile(missing.string(), "x\n"));
    EXPECT_FALSE(fs::exists(tmp.path() / "absent"));
}

TEST(UserFoldersTest, LocalTimestampHasDateAndTime)
{
    const std::string stamp = platform::LocalTimestamp();
    // regex_match must cover the whole string, so a trailing newline or fraction of a second
    // fails. Only the 19-character shape is checked, not the time itself.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << stamp;
}

TEST(UserFoldersTest, GetEnvTellsAbsentFromEmpty)
{
    // Uses the real process environment, unlike the table-driven tests. The final 1 replaces an
    // inherited value, and the unsetenv below likewise clears one.
    ASSERT_EQ(setenv("VIVOR_USERFOLDERS_EMPTY", "", 1), 0);
    unsetenv("VIVOR_USERFOLDERS_ABSENT");
    EXPECT_EQ(platform::GetEnv("VIVOR_USERFOLDERS_EMPTY"), std::optional<std::string>(""));
    EXPECT_EQ(platform::GetEnv("VIVOR_USERFOLDERS_ABSENT"), std::nullopt);
}

} // namespace
