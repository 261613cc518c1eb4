#pragma once
// Paths and names of this system, as UTF-8 text.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qov {

// The separator of this system's paths: '/' here, '\\' on Windows.
extern const char kNativeSeparator;

// `name` below `folder`, with this system's separator between them.
std::string PathBelow(std::string_view folder, std::string_view name);

// The last component of a path: the text after its last separator; the
// whole path when it has none.
std::string_view FileNameOf(std::string_view path);

// Why this system would not store a name as it is.
struct TNameRefusal {
    enum TKind {
        ControlCharacter,    // codes 1 to 31
        ForbiddenCharacter,  // Character: one of < > : " | ? *
        LastDotOrSpace,      // which the system drops
        DeviceName,          // CON, NUL, COM1, ...
    };
    TKind Kind = ControlCharacter;
    char Character = 0;
};

// Why this system would not store `name` (one component of a path) as it
// is; nothing when it would. On Windows: a forbidden character (< > : " | ?
// * and codes 1 to 31; a ':' would write an alternate data stream, or name
// a drive), a device name (CON, NUL, CONIN$, COM0 to COM9, COM¹, LPT³, ...),
// or a last dot or space, which Windows drops.
std::optional<TNameRefusal> RefusedName(std::string_view name);

// Whether the system's program for files named `name` would run it, or
// what it points to, rather than show it: programs, scripts, installers,
// shortcuts (on Windows .exe, .bat, .lnk, .url, .ps1, .msi...; here
// .desktop entries and the like). Letter case aside.
bool RunsAsProgram(std::string_view name);
// Those extensions on this system, lowered, each with its dot.
std::span<const std::string_view> ProgramExtensions();

// Whether `path` lies below `folder` (both with their links resolved).
bool PathIsBelow(std::string_view path, std::string_view folder);

// Whether two names in one folder are the same file here: the same text, or
// on Windows the same but for letter case.
bool SameName(std::string_view a, std::string_view b);
// A name as this system compares it: as it is, or on Windows with its
// letter case folded. Two names are the same file here when their keys are equal.
std::string NameKey(std::string_view name);
// Appends NameKey(name) to `out`, with no string of its own.
void AppendNameKey(std::string& out, std::string_view name);

}  // namespace qov
