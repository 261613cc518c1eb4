#pragma once
// The window as designed, written once: each control's kind, place and
// size (in pixels of a 96-dpi screen, in the client area), font and caption,
// in tab order; where the window stands and how large its client area is.
// Each view makes its controls from this table, scaled for its screen.

#include "ui/Texts.h"
#include "ui/Unit1.h"

#include <string>

namespace qov {

enum class TDesignKind { Label, Edit, Button, Tree, Progress };
enum class TDesignFont {
    Window,   // "MS Sans Serif", 11 pixels high
    Caption,  // 宋体, 14 pixels high
};

struct TDesignedControl {
    const char* Name;  // the component's name: Edit1, Button3, ...
    TDesignKind Kind;
    int Left, Top, Width, Height;
    TDesignFont Font;
    const std::string* Caption;  // nullptr: none
    TControl Control;            // TControl::None for the labels, which take no focus
};

// The labels, then the focusable controls in tab order (Edit1, Button1,
// TreeView1, Edit2, Button2, Button3, Button4, ProgressBar1).
inline const TDesignedControl kDesignedControls[] = {
    {"Label1", TDesignKind::Label, 16, 8, 70, 14, TDesignFont::Caption, &kLabel1, TControl::None},
    {"Label2", TDesignKind::Label, 16, 48, 70, 14, TDesignFont::Caption, &kLabel2, TControl::None},
    {"Edit1", TDesignKind::Edit, 16, 24, 473, 21, TDesignFont::Window, nullptr, TControl::Edit1},
    {"Button1", TDesignKind::Button, 496, 24, 41, 21, TDesignFont::Window, &kButtonBrowse, TControl::Button1},
    {"TreeView1", TDesignKind::Tree, 16, 136, 521, 177, TDesignFont::Window, nullptr, TControl::TreeView1},
    {"Edit2", TDesignKind::Edit, 16, 64, 473, 21, TDesignFont::Window, nullptr, TControl::Edit2},
    {"Button2", TDesignKind::Button, 496, 64, 41, 21, TDesignFont::Window, &kButtonBrowse, TControl::Button2},
    {"Button3", TDesignKind::Button, 168, 336, 75, 25, TDesignFont::Caption, &kButtonAnalyse, TControl::Button3},
    {"Button4", TDesignKind::Button, 288, 336, 75, 25, TDesignFont::Caption, &kButtonExport, TControl::Button4},
    {"ProgressBar1", TDesignKind::Progress, 16, 104, 521, 21, TDesignFont::Window, nullptr, TControl::ProgressBar1},
};

// The tree's menu, in its order: each command, and the submenu of the code
// pages the names can be read with (TextCodec::KnownNames).
enum class TTreeCommand { Preview, Find, Replace, ExportSelected, PackLike, Encoding };
struct TDesignedMenuItem {
    TTreeCommand Command;
    const std::string* Caption;
};
inline const TDesignedMenuItem kTreeMenu[] = {
    {TTreeCommand::Preview, &kMenuPreview},
    {TTreeCommand::Find, &kMenuFind},
    {TTreeCommand::Replace, &kMenuReplace},
    {TTreeCommand::ExportSelected, &kMenuExportSelected},
    {TTreeCommand::PackLike, &kMenuPackLike},
    {TTreeCommand::Encoding, &kMenuEncoding},
};

struct TDesignedWindow {
    int Left = 144;  // the window's outer top-left corner on the screen
    int Top = 147;
    int ClientWidth = 552;
    int ClientHeight = 383;
    int WindowFontHeight = 11;
    int CaptionFontHeight = 14;
    int TreeIndent = 19;
};
inline constexpr TDesignedWindow kDesignedWindow;

// A designed length on a screen of `dpi` dots per inch.
constexpr int Scaled(int pixels, int dpi)
{
    return (pixels * dpi + (pixels >= 0 ? 48 : -48)) / 96;
}

}  // namespace qov
