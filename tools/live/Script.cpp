/*
 * Reads a script file into checked lines and hands them out as frames are rendered. The
 * constructor does all the parsing and stops at the first bad line, so a constructed script holds
 * only known actions in rising frame order. Due() relies on that order: it moves one cursor
 * forward through the lines and never searches or goes back.
 */
#include "Script.h"

#include "LiveOptions.h"
#include "ToolError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace live {
namespace {

// Each action belongs to exactly one of these two sets, which decides whether an argument is
// required or refused. A new action needs an entry here and in the list inside the unknown-action
// message, which is written out by hand.
const std::set<std::string> kWithArgument = {"set", "look", "save", "snapshot", "screenshot", "bpm", "size", "window", "click"};
const std::set<std::string> kAlone = {"pause", "play", "step", "restart", "tap", "minimise", "quit"};

} // namespace

Script::Script(const std::string& path) : mPath(path)
{
    std::ifstream file(path);
    if (!file) throw render::Failure("cannot read script " + path + ": " + std::strerror(errno));
    int number = 0;
    for (std::string text; std::getline(file, text);) {
        ++number;
        // The cut comes before any parsing, so an argument can never contain '#'.
        const size_t hash = text.find('#');
        if (hash != std::string::npos) text.erase(hash);
        std::istringstream words(text);
        ScriptLine line;
        line.lineNumber = number;
        std::string frame;
        if (!(words >> frame)) continue; // empty or a comment
        char* end = nullptr;
        // An overflowing number comes back as the largest or smallest long and fails the range
        // check below, which also keeps the cast to int exact. "12x" fails because end stops at
        // the x.
        const long value = std::strtol(frame.c_str(), &end, 10);
        if (*end != '\0' || value < 0 || value > 10000000)
            throw render::UsageError(Where(line) + ": a line starts with the frame number, not \"" + frame + "\"");
        line.frame = static_cast<int>(value);
        words >> line.action;
        // Takes the rest of the line, so an argument may contain spaces. With no action at all
        // both fields stay empty, and the unknown-action check rejects the line.
        std::getline(words >> std::ws, line.argument);
        while (!line.argument.empty() && std::isspace(static_cast<unsigned char>(line.argument.back())))
            line.argument.pop_back();
        if (kWithArgument.count(line.action) && line.argument.empty())
            throw render::UsageError(Where(line) + ": " + line.action + " needs a value");
        if (kAlone.count(line.action) && !line.argument.empty())
            throw render::UsageError(Where(line) + ": " + line.action + " takes no value");
        if (!kWithArgument.count(line.action) && !kAlone.count(line.action))
            throw render::UsageError(Where(line) + ": unknown action \"" + line.action +
                                     "\" (set, look, save, pause, play, step, restart, snapshot, screenshot, bpm, "
                                     "tap, size, window, minimise, click, quit)");
        if (line.action == "snapshot" || line.action == "screenshot")
            CheckPngName(line.argument, Where(line) + ": " + line.action);
        // Equal frames are accepted and keep their written order: after a line for 120, another
        // 120 passes and 90 throws.
        if (!mLines.empty() && line.frame < mLines.back().frame)
            throw render::UsageError(Where(line) + ": frame " + frame + " comes after frame " +
                                     std::to_string(mLines.back().frame));
        mLines.push_back(std::move(line));
    }
}

// With lines at 1, 5, 5 and 9, Due(1) returns the first, Due(5) both fives, and a second Due(5)
// nothing. If the count jumps, all lines passed over come out together.
std::vector<ScriptLine> Script::Due(int framesRendered)
{
    std::vector<ScriptLine> due;
    while (mNext < mLines.size() && mLines[mNext].frame <= framesRendered) due.push_back(mLines[mNext++]);
    return due;
}

// Names are compared as text, so "a.png" and "./a.png" count as two files.
std::vector<std::string> Script::Outputs() const
{
    std::vector<std::string> files;
    for (const ScriptLine& line : mLines)
        if ((line.action == "snapshot" || line.action == "screenshot" || line.action == "save") &&
            std::find(files.begin(), files.end(), line.argument) == files.end())
            files.push_back(line.argument);
    return files;
}

bool Script::SavesLook(const std::string& path) const
{
    return std::any_of(mLines.begin(), mLines.end(),
                       [&](const ScriptLine& line) { return line.action == "save" && line.argument == path; });
}

std::string Script::Where(const ScriptLine& line) const
{
    return "script " + mPath + " line " + std::to_string(line.lineNumber);
}

} // namespace live
