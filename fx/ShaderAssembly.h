// Turns an effect's fragment body into the complete fragment text of its main program
// (and of its pre and state variants): entry point renamed, texture coordinate
// redirected, library and safe-math layer around it, main wrapper after it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fx {

// Replaces `name` by `replacement` wherever it is a whole identifier used as a call:
// not preceded by a letter, digit, "." or "_", and followed by optional spaces or tabs
// and "(". A line break before the parenthesis stops the match.
std::string SafeSubstitute(const std::string& text, const std::string& name, const std::string& replacement);

// Routes smoothstep, normalize, sqrt, pow, atan, log2 and log to the safe versions.
std::string ApplySafeMath(const std::string& text);

struct MainProgramSwitches {
    bool genericInertia = false;
    bool with3D = false;
    bool motionReveal = false;
    bool brandKit = false;
    bool maskView = false; // FX_MASK_VIEW: the Mask_View uniform and its overlay
};

// The four defines and the framework declarations that open the main text.
std::string DeclarationBlock(const MainProgramSwitches& switches);

// The main text: declarations + safe math + S(library + rewritten body + main wrapper).
std::string AssembleMainText(const std::string& effectSource, const MainProgramSwitches& switches);

// The main text (or its whole program source) with the studio relief, the motion reveal,
// the light relief and/or the generic inertia switched off: their define lines set to 0.
// Text without them comes back as is.
std::string WithoutMainFeatures(const std::string& mainText, bool studio3D, bool motionReveal,
                                bool lightRelief = false, bool genericInertia = false);

// The names an effect body passes as the amount (last argument) of its light-relief
// calls, vol3D and vol3DPM, outside comments: the relief draws nothing in a frame where
// every one of them is at most 0.001. Empty when the body makes no such call; nullopt
// when a call passes anything but a plain name, the body names vol3D or vol3DPM other
// than in a call, or declares a variable or macro of one of the names (which would hide
// the uniform).
std::optional<std::vector<std::string>> LightReliefAmounts(const std::string& body);

enum class Variant { Pre, State };

// The pre or state text: variant block + safe math + S(library + body + variant wrapper),
// with the body's entry point renamed to fxUnusedMainVexa and i_uv left alone.
std::string AssembleVariantText(const std::string& effectSource, Variant variant);

} // namespace fx
