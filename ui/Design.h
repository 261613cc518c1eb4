#pragma once
// The window as designed, written once: each control's kind, place and
// size (in pixels of a 96-dpi screen, in the client area), font and caption,
// in tab order; where the window stands and how large its client area is.
// Each view makes its controls from this table, scaled for its screen.

#include "ui/Texts.h"

#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace qov {

// The window's controls that take the keyboard's focus.
enum class TControl { None, Edit1, Button1, TreeView1, Edit2, Button2, Button3, Button4, ProgressBar1 };
inline constexpr TControl kFocusableControls[] = {TControl::Edit1,  TControl::Button1, TControl::TreeView1,
                                                  TControl::Edit2,  TControl::Button2, TControl::Button3,
                                                  TControl::Button4, TControl::ProgressBar1};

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
    const TText* Caption;  // nullptr: none
    TControl Control;            // TControl::None for the labels, which take no focus
    int EnglishWidth = 0;        // its width for the English caption, when that is wider
};
// A control's width for the captions of `language`.
inline int WidthIn(const TDesignedControl& control, TLanguage language)
{
    return language == TLanguage::English && control.EnglishWidth > control.Width ? control.EnglishWidth : control.Width;
}

// The labels, then the focusable controls in tab order (Edit1, Button1,
// TreeView1, Edit2, Button2, Button3, Button4, ProgressBar1).
inline const TDesignedControl kDesignedControls[] = {
    {"Label1", TDesignKind::Label, 16, 8, 70, 14, TDesignFont::Caption, &kLabel1, TControl::None, 160},
    {"Label2", TDesignKind::Label, 16, 48, 70, 14, TDesignFont::Caption, &kLabel2, TControl::None, 160},
    {"Edit1", TDesignKind::Edit, 16, 24, 473, 21, TDesignFont::Window, nullptr, TControl::Edit1},
    {"Button1", TDesignKind::Button, 496, 24, 41, 21, TDesignFont::Window, &kButtonBrowse, TControl::Button1},
    {"TreeView1", TDesignKind::Tree, 16, 136, 521, 177, TDesignFont::Window, nullptr, TControl::TreeView1},
    {"Edit2", TDesignKind::Edit, 16, 64, 473, 21, TDesignFont::Window, nullptr, TControl::Edit2},
    {"Button2", TDesignKind::Button, 496, 64, 41, 21, TDesignFont::Window, &kButtonBrowse, TControl::Button2},
    {"Button3", TDesignKind::Button, 168, 336, 75, 25, TDesignFont::Caption, &kButtonAnalyse, TControl::Button3},
    {"Button4", TDesignKind::Button, 288, 336, 75, 25, TDesignFont::Caption, &kButtonExport, TControl::Button4},
    {"ProgressBar1", TDesignKind::Progress, 16, 104, 521, 21, TDesignFont::Window, nullptr, TControl::ProgressBar1},
};

// The window's commands: its Analyse and Export buttons, and the tree's menu.
enum class TCommand {
    Analyse, Export, Preview, Find, FindNext, Compare, Replace, ExportSelected, ExportConverted, PackLike, Encoding,
    OpenWith, AddFiles, Remove, Rename,
    MakePatch, ApplyPatch, Restore, Language, OpenExportDir
};

// Which commands are on, by the window's state: each is off while long work
// runs unless it may be used then, some need an analysed archive shown in
// the tree, and 还原 a backup of it left by a patch. The tree lets the user
// choose several nodes (the Qt one; the Win32 one chooses one): 导出选中项,
// 导出为常用格式… and 删除 take the entries of every node chosen, and the
// commands that take one entry or one folder (用其他程序打开, 替换…, 添加文件…
// into its folder, 重命名) are off while several are chosen, so that none
// of them acts on one node of several as if it were all. 预览 looks at the
// current node, as the open preview follows it, whatever else is chosen.
// Both windows ask TForm1::CommandOn, which reads this table (and for
// 打开导出目录, whether the export folder box names a folder).
struct TCommandRule {
    TCommand Command;
    bool DuringWork;    // on while long work runs
    bool NeedsArchive;  // on only once an archive is analysed and shown
    bool NeedsBackup = false;  // on only while the archive shown has a backup beside it
    bool OneNode = false;      // off while several nodes are chosen
};
inline constexpr TCommandRule kCommandRules[] = {
    {TCommand::Analyse, false, false},        {TCommand::Export, false, false},
    {TCommand::Preview, false, false},        {TCommand::Find, true, false},
    {TCommand::FindNext, true, false},        {TCommand::Compare, false, true},
    {TCommand::Replace, false, true, false, true}, {TCommand::ExportSelected, false, false},
    {TCommand::PackLike, false, true},        {TCommand::Encoding, false, false},
    {TCommand::ExportConverted, false, false}, {TCommand::OpenWith, false, true, false, true},
    {TCommand::AddFiles, false, true, false, true}, {TCommand::Remove, false, true},
    {TCommand::Rename, false, true, false, true},
    {TCommand::MakePatch, false, true},
    {TCommand::ApplyPatch, false, true},      {TCommand::Restore, false, true, true},
    {TCommand::Language, false, false},
    {TCommand::OpenExportDir, true, false},
};
// The window's state, as the rules read it.
struct TCommandState {
    bool Working = false;        // long work runs
    bool ArchiveShown = false;   // an analysed archive is shown in the tree
    bool BackupThere = false;    // ...with a backup beside it
    bool SeveralChosen = false;  // more than one node is chosen in the tree
};
constexpr bool CommandOn(TCommand command, const TCommandState& state)
{
    for (const TCommandRule& rule : kCommandRules)
        if (rule.Command == command)
            return (rule.DuringWork || !state.Working) && (state.ArchiveShown || !rule.NeedsArchive)
                   && (state.BackupThere || !rule.NeedsBackup) && (!state.SeveralChosen || !rule.OneNode);
    return false;
}

// The tree's menu, in its order: each command, its shortcut shown beside it,
// the submenu of the code pages the names can be read with
// (TextCodec::KnownNames), and that of the languages (kLanguages).
struct TDesignedMenuItem {
    TCommand Command;
    const TText* Caption;
    const char* Shortcut;  // nullptr: none
};
inline const TDesignedMenuItem kTreeMenu[] = {
    {TCommand::Preview, &kMenuPreview, nullptr},
    {TCommand::OpenWith, &kMenuOpenWith, "Shift+Enter"},
    {TCommand::Find, &kMenuFind, "Ctrl+F"},
    {TCommand::FindNext, &kMenuFindNext, "F3"},
    {TCommand::Replace, &kMenuReplace, nullptr},
    {TCommand::AddFiles, &kMenuAddFiles, nullptr},
    {TCommand::Remove, &kMenuRemove, "Delete"},
    {TCommand::Rename, &kMenuRename, "F2"},
    {TCommand::ExportSelected, &kMenuExportSelected, nullptr},
    {TCommand::ExportConverted, &kMenuExportConverted, nullptr},
    {TCommand::OpenExportDir, &kMenuOpenExportDir, nullptr},
    {TCommand::PackLike, &kMenuPackLike, nullptr},
    {TCommand::Compare, &kMenuCompare, nullptr},
    {TCommand::MakePatch, &kMenuMakePatch, nullptr},
    {TCommand::ApplyPatch, &kMenuApplyPatch, nullptr},
    {TCommand::Restore, &kMenuRestore, nullptr},
    {TCommand::Encoding, &kMenuEncoding, nullptr},
    {TCommand::Language, &kMenuLanguage, nullptr},
};

// The languages the window speaks, as its language submenu lists them.
struct TDesignedLanguage {
    TLanguage Language;
    const TText* Caption;
};
inline const TDesignedLanguage kLanguages[] = {
    {TLanguage::Chinese, &kLanguageChinese},
    {TLanguage::English, &kLanguageEnglish},
};

// The preview window, as first opened: its size (beside the main window,
// as tall as it), the least it is squeezed to, and its own layout (a
// summary above the content, "fit to the window", "read as text" and the
// code page to its right, or above it when its lines do not fit beside
// them: PreviewLayout). Transparent pixels are drawn over a checkerboard of
// two greys. In 96-dpi pixels.
struct TDesignedPreview {
    int Width = 480;
    int Height = 422;
    int MinWidth = 320;
    int MinHeight = 240;
    int Margin = 8;
    int SummaryHeight = 64;
    int SummaryMinWidth = 360;  // below the buttons, when there is no room beside them
    int EncodingWidth = 120;
    int AsTextWidth = 96;
    int FitWidth = 84;
    int ButtonHeight = 23;
    int CheckerCell = 8;
    unsigned CheckerLight = 0xFFFFFF;  // 0xRRGGBB
    unsigned CheckerDark = 0xCCCCCC;
};
inline constexpr TDesignedPreview kDesignedPreview;

// The find box: one row with the label and the text, one with 在内容中查找
// below the text, one with what was found and the two directions. In
// 96-dpi pixels, inside its client area.
struct TDesignedFindBox {
    int Width = 330;
    int Height = 96;
    int FontHeight = 12;
    struct TRect {
        int Left, Top, Width, Height;
    };
    TRect Label{8, 11, 70, 16};
    TRect Text{80, 8, 242, 21};
    TRect InContent{80, 35, 242, 18};
    TRect Status{8, 66, 150, 16};
    TRect Previous{166, 62, 75, 25};
    TRect Next{247, 62, 75, 25};
};
inline constexpr TDesignedFindBox kDesignedFindBox;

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

// A window's place on the screen: its outer top-left corner and size.
struct TPlace {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};
// A screen's work area, from (Left, Top) to (Right, Bottom), exclusive.
struct TArea {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// Where a window that wants to stand at `wanted` is put so that it lies
// inside `area`, as much of it as fits (shrunk to the area when larger).
TPlace PlaceInside(TPlace wanted, TArea area);
// Where the preview opens, `width` × `height` (outer size), beside its
// owner's outer frame `owner`: to its right, or below it when there is no
// room on the right; when neither has room, on the side with the most,
// shrunk to it but no smaller than `least` (then over the owner, as the work
// area `area` of the owner's screen demands). A place remembered from an
// earlier run is kept, no smaller than `least`, inside the work area of the
// screen its middle is on;
// one whose middle is on no screen now (a monitor unplugged) is forgotten.
TPlace PreviewPlace(TPlace owner, int width, int height, TPlace least, TArea area,
                    const std::optional<TPlace>& remembered = std::nullopt, const std::vector<TArea>& screens = {});
// The preview's client width as first opened, in this screen's pixels
// (`dpi`): the designed one, or wider, to hold a whole line of the hex dump
// (`hexLineWidth`) with what the list adds around it (`hexExtra`: its frame,
// scroll bar and item margins) between the margins.
int PreviewClientWidth(int dpi, int hexLineWidth, int hexExtra);
// The preview's controls in its client area, each from (Left, Top) to
// (Right, Bottom), in this screen's pixels.
struct TPreviewLayout {
    TArea Summary, Fit, AsText, Encoding, Content;
};
// The preview laid out in a client area `width` × `height` on a screen of
// `dpi`: its buttons in a row at the top right (the fit box when `fit`, the
// text/bytes toggle and the code page when `readAs`), the summary to their
// left when its widest line (`summaryLine` pixels) fits there, else on rows
// of its own below them, across the window; the content below the summary.
// `summaryHeight(width)` is how tall the summary's text is at that width.
TPreviewLayout PreviewLayout(int dpi, int width, int height, bool fit, bool readAs, int summaryLine,
                             const std::function<int(int width)>& summaryHeight);
// The least client width and height of the preview on a screen of `dpi`:
// the designed least, or more, so that its row of buttons, and a summary
// below them of the designed least width, fit between the margins.
int PreviewLeastClientWidth(int dpi);
int PreviewLeastClientHeight(int dpi);
// A place as remembered between runs ("x,y,width,height"), and read back:
// nothing unless it is four numbers and a size of at least one pixel.
std::string PlaceText(TPlace place);
std::optional<TPlace> PlaceFromText(const std::string& text);
// Where the find box stands, `width` × `height` (outer size): above the main
// window's outer frame `owner`, at its right edge, so the tree stays in
// view; beside it on the right when there is no room above; always inside
// the work area.
TPlace FindBoxPlace(TPlace owner, int width, int height, TArea area);

}  // namespace qov
