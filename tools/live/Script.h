// A script of UI actions, one a line: "FRAME ACTION [ARGUMENT]", run once the effect has
// rendered frame FRAME (counted from 1), in the order written, through the same session
// actions as the panel and the keys. '#' starts a comment.
//   set Name=Value | look FILE.json | save FILE.json | pause | play | step | restart |
//   snapshot FILE.png | screenshot FILE.png | bpm N | tap | size WxH | window WxH |
//   minimise | click LABEL | quit
#pragma once

#include <string>
#include <vector>

namespace live {

struct ScriptLine {
    int frame = 0;
    std::string action;
    std::string argument;
    int lineNumber = 0;
};

class Script {
public:
    Script() = default;
    // Reads and checks the file's form. Throws a failure (unreadable) or a usage error
    // naming the line.
    explicit Script(const std::string& path);

    // The lines due once `framesRendered` frames are done, each handed out once.
    std::vector<ScriptLine> Due(int framesRendered);
    bool Finished() const { return mNext == mLines.size(); }
    // The files its snapshot, screenshot and save lines write, each once.
    std::vector<std::string> Outputs() const;
    bool SavesLook(const std::string& path) const; // a save line writes `path`
    const std::vector<ScriptLine>& Lines() const { return mLines; }
    // "script FILE line N": for messages about a line.
    std::string Where(const ScriptLine& line) const;

private:
    std::string mPath;
    std::vector<ScriptLine> mLines;
    size_t mNext = 0;
};

} // namespace live
