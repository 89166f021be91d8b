/*
 * Turns look files into parameter requests and parameter values back into look files. Reading
 * loads the whole file into memory and walks it once with a single cursor, giving names and values
 * as text without checking them against a parameter table. Writing builds the whole text first,
 * then puts it in place through a pending file that has to be committed.
 */
#include "LookFile.h"

#include "PendingFile.h"
#include "ToolError.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace render {
namespace {

// [SECTION] Reading: a JSON object whose values are numbers or strings

class LookReader {
public:
    // Both arguments are held by reference, so they must outlive the reader.
    LookReader(const std::string& text, const std::string& path) : mText(text), mPath(path) { }

    // Takes one flat object: `{}` gives no entries, and a comma before the closing brace fails
    // because a quoted name must follow it.
    std::vector<ParameterRequest> Read()
    {
        std::vector<ParameterRequest> entries;
        std::set<std::string> names;
        expect('{');
        if (peek() == '}') return finish(entries);
        for (;;) {
            ParameterRequest entry;
            entry.name = readString("a parameter name in quotes");
            if (!names.insert(entry.name).second) fail("the key \"" + entry.name + "\" is given twice");
            expect(':');
            // Both kinds of value stay text: `0.50` arrives as "0.50", and `true` or a nested
            // object fails in readNumber.
            entry.value = peek() == '"' ? readString("a value") : readNumber();
            entries.push_back(std::move(entry));
            if (peek() == '}') return finish(entries);
            expect(',');
        }
    }

private:
    std::vector<ParameterRequest> finish(std::vector<ParameterRequest>& entries)
    {
        ++mAt; // the closing brace
        if (peek() != '\0') fail("nothing after the closing }");
        return entries;
    }

    // Skips white space and returns the next character without consuming it, or '\0' at the end of
    // the text.
    char peek()
    {
        while (mAt < mText.size() && std::isspace(static_cast<unsigned char>(mText[mAt]))) ++mAt;
        return mAt < mText.size() ? mText[mAt] : '\0';
    }

    void expect(char c)
    {
        if (peek() != c) fail(std::string("expected '") + c + "'");
        ++mAt;
    }

    std::string readString(const char* what)
    {
        if (peek() != '"') fail(std::string("expected ") + what);
        std::string text;
        for (++mAt; mAt < mText.size() && mText[mAt] != '"'; ++mAt) {
            // The bounds check keeps a backslash that ends the text from moving the cursor past
            // it, so the test for a missing quote still works.
            if (mText[mAt] == '\\' && mAt + 1 < mText.size()) ++mAt; // \" and \\ as the character
            text += mText[mAt];
        }
        if (mAt == mText.size()) fail("a string without its closing quote");
        ++mAt;
        return text;
    }

    // The number as written, so that messages quote what the file says.
    std::string readNumber()
    {
        // Called only to skip white space, so that `start` lies on the first character of the
        // number.
        peek();
        const size_t start = mAt;
        while (mAt < mText.size() && std::strchr("+-.0123456789eE", mText[mAt])) ++mAt;
        if (mAt == start) fail("expected a number or a string in quotes");
        return mText.substr(start, mAt - start);
    }

    [[noreturn]] void fail(const std::string& what) const
    {
        const long line = 1 + std::count(mText.begin(), mText.begin() + static_cast<long>(mAt), '\n');
        throw UsageError("look " + mPath + " is not a JSON object of parameter values: " + what + " at line " +
                         std::to_string(line));
    }

    const std::string& mText;
    const std::string& mPath;
    size_t mAt = 0;
};

// [SECTION] Writing

// The shortest decimal that reads back as the same float.
std::string exactText(float value)
{
    char text[32];
    // Nine significant digits are enough for any finite float; 0.5 stops at six, while a third
    // needs eight, 0.33333334.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::vector<ParameterRequest> ReadLook(const std::string& path)
{
    // Opening a folder for reading can succeed on Linux, and would then end in a misleading JSON
    // error.
    struct stat info { };
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw Failure("look " + path + " is a folder; give the look's file (FILE.json)");
    std::ifstream file(path, std::ios::binary);
    if (!file) throw Failure("cannot read look " + path + ": " + std::strerror(errno));
    std::ostringstream read;
    read << file.rdbuf();
    std::string text = read.str();
    static const std::string byteOrderMark = "\xEF\xBB\xBF"; // some editors begin UTF-8 files with it
    // The mark is not white space, so left in place it would fail the test for the opening brace.
    if (text.rfind(byteOrderMark, 0) == 0) text.erase(0, byteOrderMark.size());
    std::vector<ParameterRequest> entries = LookReader(text, path).Read();
    for (ParameterRequest& entry : entries) entry.origin = "look " + path;
    return entries;
}

std::string LookText(const tools::ParameterTable& table, const std::vector<float>& values)
{
    std::string text = "{\n";
    for (size_t i = 0; i < table.size() && i < values.size(); ++i) {
        const tools::ParameterInfo& p = table[i];
        const long option = std::lround(values[i]);
        // An option whose rounded value has no label is written as a number instead, which also
        // keeps the index within `labels`.
        const bool labelled = p.isOption && option >= 0 && option < static_cast<long>(p.labels.size());
        text += "  " + quoted(p.name) + ": " + (labelled ? quoted(p.labels[option]) : exactText(values[i]));
        text += i + 1 < table.size() ? ",\n" : "\n";
    }
    return text + "}\n";
}

void WriteLook(const std::string& path, const tools::ParameterTable& table, const std::vector<float>& values)
{
    const std::string text = LookText(table, values);
    PendingFile file(path, Overwrite::Allow); // the user agreed to replace it, or it is new
    file.Write(text.data(), text.size());
    file.Commit();
}

} // namespace render
