#pragma once
// The window's own texts (UTF-8), and the messages it puts together from
// results, the same for every window, in the language chosen: Chinese (the
// designed texts, the default) or English.
//
// This file is the Chinese table: every text is a TText declared here with
// its Chinese, and so is every piece the messages below are put together
// from (namespace words, at the end). ui/English.cpp is the English table:
// one line for each of them. A new text is added as the others are, e.g.
//     inline const TText kTextNew = "新的文字";
// with its English beside the others' in ui/English.cpp:
//     {&kTextNew, "New text"},
// A message with values in it takes them as {0}, {1}... in its pattern,
// filled by Fill(), so that each language puts them where it needs them.
// tests/ui/TextsTest.cpp fails for a text with no English, and for one
// declared here as a plain std::string (write TText in its place).

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

enum class TLanguage { Chinese, English };
// The language the texts are given in, for every thread; Chinese until one
// is chosen. Changed on the window's thread only, between messages.
TLanguage Language();
void SetLanguage(TLanguage language);
// How a language is kept in the settings ("zh", "en"), and read back:
// Chinese for anything else.
std::string LanguageCode(TLanguage language);
TLanguage LanguageOfCode(const std::string& code);

// One text of the window. Declared once, with its Chinese, at namespace
// scope (so that every text is known before main() runs); where a
// std::string is wanted it gives the text in the current language, the
// Chinese when the English table has nothing for it.
class TText {
public:
    TText(const char* chinese);
    TText(const TText&) = delete;
    TText& operator=(const TText&) = delete;

    const std::string& Chinese() const { return chinese_; }
    // Its line in the English table; empty when it has none.
    const std::string& English() const;
    const std::string& In(TLanguage language) const;
    const std::string& Get() const { return In(Language()); }
    operator const std::string&() const { return Get(); }
    operator std::string_view() const { return Get(); }

    friend std::string operator+(const TText& a, const std::string& b) { return a.Get() + b; }
    friend std::string operator+(const std::string& a, const TText& b) { return a + b.Get(); }
    friend std::string operator+(const TText& a, const char* b) { return a.Get() + b; }
    friend std::string operator+(const char* a, const TText& b) { return a + b.Get(); }
    friend bool operator==(const TText& a, const std::string& b) { return a.Get() == b; }
    friend std::ostream& operator<<(std::ostream& out, const TText& text);

private:
    std::string chinese_;
};

// Every text declared, in the order they were made (for the tests).
const std::vector<const TText*>& AllTexts();
// `pattern` in the current language, each {N} in it replaced by values[N];
// what a value holds is not looked at again.
std::string Fill(const TText& pattern, std::initializer_list<std::string_view> values);

struct AnalysisResult;
struct ExportReport;
class ProblemError;
struct TProblem;
class TPackPlan;
struct TConversion;
struct TConvertedFile;
struct TPatchSummary;
struct TPatchApplyResult;

// What became of one archive of several exported at once.
struct TArchiveExport {
    std::string Archive;      // its path
    std::string Folder;       // the folder it is exported into...
    bool FolderMade = false;  // ...once it was made (or found)
    int32_t Written = 0;
    int32_t Skipped = 0;
    std::vector<std::string> SkipLines;  // the first few, each "name: reason"
    std::string Failure;                 // why it failed, one reason; empty when it did not
};

// What became of several archives exported at once.
struct TBatchExport {
    std::vector<TArchiveExport> Archives;  // those it came to, in order
    bool Stopped = false;                  // a problem of the export folder ended it
    std::vector<std::string> NotReached;   // the archives it never came to
    bool Failed() const;
};

inline const TText kTitle = "QOV资源文件解包器";
inline const TText kTextWhichFile = "你想分析哪个文件？";
inline const TText kTextNotQov = "这不是一个有效的QOV文件！";
inline const TText kTextAnalysed = "文件分析完毕";
inline const TText kTextBoxesEmpty = "“资源文件”和“导出目录”不能为空！";
inline const TText kTextNoExportDir = "没有有效的“导出目录”！";
inline const TText kTextAnalyseFirst = "请先点击“分析”按钮，对资源文件进行分析";
inline const TText kTextExported = "导出完毕！";
inline const TText kTextChooseExportDir = "请选择导出目录";
inline const TText kTextReallyQuit = "是否真的要退出？";
inline const TText kCaptionNotice = "提示";
inline const TText kTextSelectFirst = "请先在列表中选中要导出的文件或文件夹。";
// The file dialogs of archives: their filter, and the titles of those that
// choose or save one (the others' are with their commands).
inline const TText kOpenFilter = "QOV 资源文件 (*.qov)|*.qov|所有文件 (*.*)|*.*";
inline const TText kTextChooseArchive = "选择要分析的资源文件";
inline const TText kTextSaveReplaced = "保存替换后的资源文件";
inline const TText kTextSavePacked = "保存打包的资源文件";
inline const TText kLabel1 = "资源文件：";
inline const TText kLabel2 = "导出目录：";
inline const TText kButtonBrowse = "...";
inline const TText kButtonAnalyse = "分析文件";
inline const TText kButtonExport = "开始导出";
inline const TText kMenuExportSelected = "导出选中项";
inline const TText kMenuExportConverted = "导出为常用格式…";
inline const TText kMenuEncoding = "文件名编码";
inline const TText kMenuPreview = "预览";
inline const TText kMenuFind = "查找…";
inline const TText kMenuFindNext = "查找下一个";
inline const TText kMenuReplace = "替换…";
inline const TText kMenuPackLike = "按原样打包…";
inline const TText kMenuCompare = "比较…";
inline const TText kMenuOpenWith = "用其他程序打开";
inline const TText kTextChooseFileToOpen = "请先在列表中选中要打开的文件。";
inline const TText kMenuAddFiles = "添加文件…";
inline const TText kMenuRemove = "删除";
inline const TText kMenuRename = "重命名";
inline const TText kMenuMakePatch = "制作补丁…";
inline const TText kMenuApplyPatch = "应用补丁…";
inline const TText kMenuRestore = "还原";
// The language's submenu, named in both so that either finds it, and its
// two languages, each named in its own.
inline const TText kMenuLanguage = "语言 / Language";
inline const TText kLanguageChinese = "中文";
inline const TText kLanguageEnglish = "English";
// The marks a comparison leaves in front of a node's text: an entry new in
// the archive shown, or one whose content changed.
inline const TText kMarkAdded = "[新] ";
inline const TText kMarkChanged = "[改] ";
// The mark of a file whose entry holds what 在内容中查找 looked for.
inline const TText kMarkFound = "[含] ";
inline const TText kFindTitle = "查找";
inline const TText kFindLabel = "查找内容：";
inline const TText kFindNext = "下一个";
inline const TText kFindPrevious = "上一个";
inline const TText kTextFindNothing = "没有找到匹配的条目。";
inline const TText kFindInContent = "在内容中查找";
inline const TText kTextFindSearching = "正在内容中查找……";
inline const TText kTextFindWhenIdle = "当前的工作完成之后，才能在内容中查找。";
inline const TText kMenuOpenExportDir = "打开导出目录";
inline const TText kTextChooseOlder = "选择要比较的资源文件";
inline const TText kTextCopyDetails = "是否把全部名称复制到剪贴板？";
inline const TText kTextChooseFileToReplace = "请先在列表中选中要替换的文件。";
inline const TText kTextChoosePackDir = "请选择要打包的文件夹";
inline const TText kTextChooseToRemove = "请先在列表中选中要删除的文件或文件夹。";
inline const TText kTextChooseToRename = "请先在列表中选中要重命名的文件或文件夹。";
inline const TText kAddFilesFilter = "所有文件 (*.*)|*.*";
inline const TText kTextChooseFilesToAdd = "选择要添加的文件";
inline const TText kTextAnalyseNew = "是否分析新的资源文件？";
inline const TText kTextSeveralWhenIdle = "当前的工作完成之后，才能一次导出多个资源文件。";
inline const TText kPreviewTitle = "预览";
inline const TText kTextChooseFile = "请先在列表中选中要预览的文件。";
inline const TText kPreviewChanged = "资源文件在分析之后已经改变，请重新分析后再预览。";
inline const TText kPreviewUnreadableImage = "无法读出这张图片，下面显示的是它的字节。";
inline const TText kPreviewAsText = "以文本查看";
// A picture of a kind we do not read, named as its file names it
// ("BC6H_SF16 (DXGI 96)"): "不支持的格式：…" (without a full stop).
std::string FormatNotReadText(const std::string& format);
// A picture not decoded (PictureDamaged, PictureTooLarge, PictureUnsupported)
// or not encoded (PictureNotEncoded), worded once: "图片已损坏或不完整",
// without a full stop, for the reports...
std::string PictureText(const TProblem& problem);
// ...and the preview's line for it, over the bytes shown instead.
std::string PreviewPictureText(const TProblem& problem);
inline const TText kPreviewAsBytes = "以字节查看";
inline const TText kPreviewFit = "适合窗口";
// An image entry too long to be read whole for the preview.
std::string TooLargeImageFileText(int64_t bytes);
inline const TText kPreviewDecoding = "正在解码图片……";
inline const TText kPreviewDamaged = "这个条目已损坏：数据超出了资源文件的范围，无法预览。";

// How many entries an export report names one by one.
inline constexpr int kReportedEntries = 10;

// 1234567 as "1,234,567".
std::string GroupedNumber(uint64_t value);
// A size in bytes, and from a kilobyte (1,024 bytes) on in the largest unit
// it reaches too: "512 字节", "1,234,567 字节 (1.2 MB)".
std::string ByteSizeText(uint64_t bytes);

// The ten lines the tree shows until the first analysis.
std::vector<std::string> IntroductoryText();

// "not a valid QOV file", with a line on what is damaged when it is one.
std::string NotQovText(const AnalysisResult& result);
// "analysis finished", with a line on how many entries there are and how
// many have their data outside the file.
std::string AnalysedText(const AnalysisResult& result, int32_t entries);
// "export finished", with what was not written and why.
// `converted`: the export converted what it could (导出为常用格式…), and
// says how many it did and which it wrote as they were.
std::string ExportedText(const ExportReport& report, bool converted = false);
// The error that ended an export, with what was left out before it.
std::string ExportFailedText(const std::string& error, const ExportReport& report);
// Why an export should not begin (OutputSizeProblem), and whether it
// should all the same: answered Yes or No. `archive`, when several are
// exported, names the one it is about.
std::string ExportAnywayText(const TProblem& problem, const std::string& archive = {});
inline const TText kTextExportAnyway = "是否仍要导出？";
// "analyse first", with the reason that the archive changed since.
std::string ArchiveChangedText();
// "3 of 120", as the find box says where it is.
std::string FindPositionText(size_t position, size_t count);
// What a comparison with the older archive `older` found: how many entries
// were added, changed and removed, the first of the removed by name (UTF-8,
// as decoded; `removedNames` holds at most kReportedEntries), and how many
// could not be compared: for their damaged data, and (`overlapping`) for
// data overlapping others' past what a comparison reads.
std::string ComparedText(const std::string& older, int32_t added, int32_t changed, int32_t removed,
                         const std::vector<std::string>& removedNames, size_t damaged, size_t overlapping);
// Every entry a comparison found removed, one a line (as ShownName shows
// it), for the box that shows them whole.
std::string RemovedNamesText(const std::vector<std::string>& removedNames);
// The entries a search in the content could not search whole (their data
// outside the archive, or the archive ending before it): how many, the
// first kReportedEntries by name (UTF-8).
std::string NotSearchedText(const std::vector<std::string>& names);
// Why the export folder could not be shown in the file manager.
std::string CannotOpenFolderText(const std::string& folder);
// Why the archive shown could not be compared with `older`.
std::string NotComparedText(const std::string& older, const std::string& reason);
// "replaced", and that the archive was analysed again, with the files
// converted into their entries' formats.
std::string ReplacedText(const std::string& archive, const std::vector<TConvertedFile>& converted);
// What a file was converted into: "DXT5 DDS，256 × 256，9 级 mipmap".
std::string ConversionText(const TConversion& what);
// The lines that name the files converted (the first kReportedEntries);
// empty when none was.
std::string ConvertedText(const std::vector<TConvertedFile>& converted);
// The replace dialog's title for the file `name` (as ShownName shows it):
// "替换 title.dds".
std::string ReplaceTitle(std::string_view name);
// Its filter: every kind of file the entry can be made from first, then
// every file. For a DDS or TGA: the pictures converted into it and its own
// kind together (a PNG first, as an export makes it), a PNG alone, its own
// kind alone: "可用于该条目的文件 (*.png;*.dds;...)|...|PNG 图片 (*.png)|*.png;*.PNG|
// DDS 纹理 (*.dds)|*.dds;*.DDS|所有文件 (*.*)|*.*"; otherwise files of the kind
// of `name` (by its extension): "文本文件 (*.txt)|*.txt;*.TXT|所有文件 (*.*)|*.*".
std::string ReplaceFilter(std::string_view name);
// Why a replacement was not made; the archive is as it was.
std::string ReplaceFailedText(const std::string& reason);
// The entry `name` (as ShownName shows it) was saved by the program it was
// opened with: "已修改 NAME，是否写回资源文件？", answered Yes or No.
std::string WriteBackText(const std::string& name);
// The entry `name` would be run, not shown, by the system's program for it
// (a program, a script, a shortcut): it is not opened.
std::string RunsAsProgramText(const std::string& name);
// No program of the system would open `file`, written for the entry `name`.
std::string NotOpenedText(const std::string& name, const std::string& file);
// The entry `name` was saved, but the window shows another archive than
// `archive`, the one it came from: nothing is written back.
std::string WriteBackElsewhereText(const std::string& name, const std::string& archive);
// The entry `name` was saved, but `archive` holds it no more, or not as one
// the window can tell (renamed or removed since, or others given its name):
// nothing is written back.
std::string WriteBackGoneText(const std::string& name, const std::string& archive);
// What the tree's 添加文件…, 删除 and 重命名 (and files dropped on it) do.
enum class TEditKind { Add, Remove, Rename };
// The question before entries are removed: the nodes chosen (their shown
// names, the first kReportedEntries of them) and the entries they hold.
std::string RemoveQuestionText(const std::vector<std::string>& names, size_t entries);
// The question before files added replace entries of their names: the
// first of those names and how many there are.
std::string ReplaceQuestionText(const std::vector<std::string>& names);
// "3 entries added", and that the archive was analysed again; with the
// files the walks of folders added left out (links, our temporary files...).
std::string EditedText(TEditKind kind, size_t entries, const std::string& archive,
                       const std::vector<const TPackPlan*>& walked = {});
// The files of a folder to add that the archive cannot take (nothing is added).
std::string AddRefusedText(const TPackPlan& plan);
// Why nothing was added, removed or renamed; the archive is as it was.
std::string EditFailedText(TEditKind kind, const std::string& reason);
// A pack's files left out, or the names it refused (nothing written).
std::string PackRefusedText(const TPackPlan& plan);
// "packed", with the files left out, and the question whether to analyse it.
std::string PackedText(const TPackPlan& plan, const std::string& archive);
// Why a pack stopped; nothing was written.
std::string PackFailedText(const std::string& reason);
// Patches: the file dialogs' filter, the questions and titles on the way.
inline const TText kPatchFilter = "QOV 补丁 (*.qovpatch)|*.qovpatch|所有文件 (*.*)|*.*";
inline const TText kTextSavePatch = "保存补丁";
// Where a patch is saved: as a patch, or as a patcher for players (*.exe).
inline const TText kPatchSaveFilter =
    "QOV 补丁 (*.qovpatch)|*.qovpatch|补丁程序，玩家无需本工具 (*.exe)|*.exe|所有文件 (*.*)|*.*";
inline const TText kTextNoPatcherStub =
    "没有找到补丁程序的模板 qov-patcher.exe（应与本程序在同一文件夹），无法制作补丁程序。";
inline const TText kTextModifiedIsArchive =
    "补丁从当前的资源文件做到修改后的内容。修改后的内容是一个资源文件吗？\n"
    "是：选择修改后的资源文件\n否：选择导出后修改过的工作文件夹";
inline const TText kTextChooseModifiedArchive = "选择修改后的资源文件";
inline const TText kTextChooseWorkingFolder = "请选择修改过的工作文件夹";
inline const TText kTextChoosePatch = "选择要应用的补丁";
inline const TText kTextSkipConflicts = "是否跳过这些条目，只应用补丁的其余部分？";
inline const TText kTextPatchOverArchive = "补丁不能保存在资源文件本身的位置。";
inline const TText kTextNoBackup = "没有找到这个资源文件的备份，无法还原。";
// What a patch holds, as the window and the patcher tell it before it is
// applied: what it was made against, how many entries it adds, changes and
// removes (the first of them by name), and the data it carries.
std::string PatchSummaryText(const TPatchSummary& summary);
// "patch saved", with what it holds.
std::string PatchMadeText(const std::string& patch, const TPatchSummary& summary);
// Why a patch was not made; nothing was written.
std::string PatchNotMadeText(const std::string& reason);
// What applying a patch to `archive` came to: written (where, and where
// the original was kept), already applied, or not applied for the entries
// named (the first kReportedEntries, each with what differs), or applied
// without them.
std::string PatchAppliedText(const std::string& archive, const TPatchApplyResult& result);
// Why a patch was not applied (a damaged patch, an archive that cannot be
// read); the archive is as it was.
std::string PatchNotAppliedText(const std::string& reason);
// Whether to apply the patch (`summary` says what it holds) to the archive
// analysed (Yes), or to another (No).
std::string ApplyToAnalysedText(const std::string& summary, const std::string& archive);
// Whether to apply the patch, whose summary `summary` is, to `archive` (OK or Cancel).
std::string ApplyPatchQuestionText(const std::string& summary, const std::string& archive);
// The open dialog's title for the archive a patch is applied to, named by
// the file it was made against.
std::string ChooseArchiveForPatchTitle(const std::string& madeAgainst);
// Whether to put `backup` back in place of `archive` (OK or Cancel).
std::string RestoreQuestionText(const std::string& archive, const std::string& backup);
std::string RestoredText(const std::string& archive, const std::string& backup);
// Why the backup was not put back; the archive is as it was.
std::string RestoreFailedText(const std::string& reason);
// The players' patcher: its title, its buttons and what its status line says.
inline const TText kPatcherTitle = "QOV 补丁程序";
inline const TText kPatcherApply = "应用补丁";
inline const TText kPatcherQuit = "退出";
inline const TText kPatcherNoPatch = "这个程序中没有补丁，或者补丁已损坏，无法应用。";
inline const TText kPatcherApplying = "正在检查并应用补丁……";
inline const TText kPatcherDone = "补丁已应用。";
inline const TText kPatcherNotApplied = "补丁没有应用。";
inline const TText kPatcherRestored = "已用备份还原。";
// The archive the patch was made against is not beside the patcher.
std::string PatcherNotBesideText(const std::string& madeAgainst);
// One summary of several archives exported at once: what failed first, each
// failure once with its reason, then what each folder made holds.
std::string ExportedArchivesText(const TBatchExport& batch);
// Why an archive cannot be exported, in one line.
std::string NotQovReason(const AnalysisResult& result);
// An entry's name (UTF-8) as the window shows it: each separator as this
// system's, control characters escaped, so it is one line.
std::string ShownName(std::string_view name);
// The window's title while several archives are exported: which one, of how many.
struct SkippedEntry;
// One skipped entry as the window lists it: its name and why.
std::string SkipLine(const SkippedEntry& skipped);
std::string BatchTitle(size_t current, size_t count, const std::string& archive);
// A problem in words: a file's trouble, what an archive cannot be or hold.
std::string ProblemText(const ProblemError& error);
std::string ProblemText(const TProblem& problem);
// The text an error box shows for an error a handler raised.
std::string DescribeError(std::exception_ptr error);

// The pieces the messages above are put together from, each worded once per
// language (English in ui/English.cpp); {N} takes the message's Nth value.
namespace words {

// The introductory lines of the tree, after the title.
inline const TText kIntro1 = "本工具可以解开这款游戏的大部分资源包。";
inline const TText kIntro2 = "使用中如有疑问，欢迎到作者的网页上留言。";
inline const TText kIntro3 = "—— 本工具作者";

inline const TText kDamageShortHeader = "文件头不完整：文件短于16个字节。";
inline const TText kDamageCountTooLarge = "文件已损坏：条目数超出了文件长度所能容纳的数量。";
inline const TText kDamageDirectoryBelowZero = "文件已损坏：目录位置小于零。";
inline const TText kDamageDirectoryPastEnd = "文件已损坏：目录表超出了文件末尾。";
inline const TText kDamageNamesPastEnd = "文件已损坏：文件名记录超出了文件末尾。";
inline const TText kDamageCountBeyondMemory = "条目数太多，本机内存不足以载入。";
inline const TText kDamageCountBelowZero = "文件已损坏：条目数小于零，无法得知其中有哪些条目。";

inline const TText kSkipParentComponent = "名称含有“..”，会写到导出目录之外";
inline const TText kSkipNoFileName = "名称中没有文件名";
inline const TText kSkipDataOutsideFile = "数据超出了资源文件的范围";
inline const TText kSkipDataEndsEarly = "资源文件在数据结束之前就结束了";
inline const TText kSkipWouldOverwriteArchive = "会覆盖正在读取的资源文件本身";
inline const TText kSkipNameTooLong = "路径中的名称太长，文件系统无法保存";
inline const TText kSkipFileInTheWay = "需要建立文件夹的位置已有同名文件";
inline const TText kSkipFolderInTheWay = "要写入文件的位置已有同名文件夹";
inline const TText kSkipSymbolicLinkInPath = "路径经过符号链接，不会跟随";
inline const TText kSkipNotCreated = "文件系统拒绝建立该文件或其文件夹";
inline const TText kSkipAlreadyExists = "文件已存在，保留未动";
inline const TText kSkipNameNotAllowed = "名称含有本系统不允许的字符或设备名";
inline const TText kSkipNotReplaced = "已有的同名文件正被其他程序使用或无法替换";

inline const TText kEntryNegativeOffset = "数据位置小于零";
inline const TText kEntryNegativeSize = "数据大小小于零";
inline const TText kEntryPastEnd = "数据超出了资源文件的范围";

inline const TText kRefusalControlCharacter = "名称含有控制字符，Windows 不允许";
inline const TText kRefusalForbiddenCharacter = "名称含有“{0}”，Windows 不允许在名称中使用";
inline const TText kRefusalLastDotOrSpace = "名称以点或空格结尾，Windows 会把它去掉";
inline const TText kRefusalDeviceName = "名称是 Windows 的设备名";
inline const TText kRefusalOther = "名称不被允许";

inline const TText kCannotOpen = "无法打开文件";
inline const TText kCannotCreate = "无法创建文件";
inline const TText kCannotRead = "无法读取文件";
inline const TText kCannotWrite = "无法写入文件";
inline const TText kCannotRename = "无法重命名文件";
inline const TText kCannotRemove = "无法删除文件";
inline const TText kFileTrouble = "文件出错";
// "无法打开文件“/a/b”。" and the reason on the next line.
inline const TText kFileProblem = "{0}“{1}”。\n{2}";

inline const TText kErrorNotFound = "找不到该文件或其所在的文件夹。";
inline const TText kErrorAccessDenied = "没有访问权限。";
inline const TText kErrorInUse = "文件正被其他程序使用（例如正在运行的游戏），请关闭该程序后重试。";
inline const TText kErrorIsAFolder = "这是一个文件夹，不是文件。";
inline const TText kErrorNotAFolder = "路径中的某一部分不是文件夹。";
inline const TText kErrorNoSpace = "磁盘空间不足（或文件超出了大小限制）。";
inline const TText kErrorReadOnly = "文件系统是只读的。";
inline const TText kErrorNameTooLong = "文件名太长。";
inline const TText kErrorIoError = "读写设备时出错。";
inline const TText kErrorHardLinks = "该文件还有其他硬链接，替换后它们仍会指向旧文件，因此没有替换。请另存为其他文件名。";
inline const TText kErrorChanged = "该文件已被其他程序替换或改动。";
inline const TText kErrorChangedWhileRead = "文件在读取时被改动了。";
inline const TText kErrorNotRegularFile = "这不是一个普通文件。";
inline const TText kErrorDanglingLink = "这个符号链接指向不存在的位置。";
inline const TText kErrorSymbolicLink = "路径经过符号链接，不会跟随。";
inline const TText kErrorExists = "已有同名的文件。";
inline const TText kErrorInvalidName = "文件系统不接受这个名称。";
inline const TText kErrorSystemCode = "出现了意外的系统错误（错误代码 {0}）。";
inline const TText kErrorSystem = "出现了意外的系统错误。";
// The full stop a reason ends with, left off inside brackets.
inline const TText kFullStop = "。";

// Quotes around a name or path: "“a/b”".
inline const TText kQuoted = "“{0}”";
// A name and what is said of it, one line of a list: "“a/b”：…".
inline const TText kNamed = "“{0}”：{1}";
// A skipped entry's line with its detail: "“a”：reason（detail）".
inline const TText kNamedDetail = "“{0}”：{1}（{2}）";
inline const TText kNotListed = "……另有 {0} 个未列出。";
inline const TText kSkippedCount = "有 {0} 个条目没有导出：";
inline const TText kConvertedCount = "有 {0} 个条目转换成了常用格式。";
inline const TText kNotConvertedCount = "有 {0} 个条目无法转换，按原样导出：";

inline const TText kBytes = "{0} 字节";
inline const TText kAnalysedDamaged = "共 {0} 个条目，其中 {1} 个的数据超出了文件范围，导出时将跳过它们。";
inline const TText kPictureNotRead = "无法读出这张图片";
inline const TText kFormatNotRead = "不支持的格式：{0}";
inline const TText kPictureTooLarge = "图片太大（{0} × {1} 像素）";
inline const TText kPictureNotEncoded = "图片无法写成 PNG";
inline const TText kPictureDamaged = "图片已损坏或不完整";
// The preview's line over the bytes shown for a picture: "这张" + what is
// wrong, and what is shown instead.
inline const TText kThisPicture = "这张{0}";
inline const TText kPreviewShowsBytes = "{0}，下面显示的是它的字节。";
inline const TText kPreviewTooLargeShowsBytes = "{0}，不予显示；下面显示的是它的字节。";
inline const TText kTooLargeImageFile = "这张图片太大（{0} 字节），不予显示；下面显示的是它的开头。";
inline const TText kExportStopped = "导出已停止，已处理 {0} 个条目。";
inline const TText kArchiveChanged = "资源文件在分析之后已经改变。";
inline const TText kFindPosition = "第 {0} 个，共 {1} 个";

inline const TText kCompared = "比较完毕。较早的资源文件：";
inline const TText kComparedSame = "两个资源文件的条目和内容完全相同。";
inline const TText kComparedCounts = "新增 {0} 个，改动 {1} 个，删除 {2} 个。";
inline const TText kComparedDamaged = "另有 {0} 个条目的数据超出了资源文件的范围，无法比较。";
inline const TText kComparedOverlapping =
    "另有 {0} 个条目的数据与其他条目重叠，且在两个资源文件中的位置各不相同，逐一比较的工作量过大，没有比较。";
inline const TText kComparedMarks = "列表中新增的条目标有“[新]”，改动的标有“[改]”；查找框为空时，按 F3 逐个查看。";
inline const TText kComparedRemoved = "删除的条目：";
inline const TText kComparedMoreRemoved = "……另有 {0} 个";
inline const TText kNotCompared = "无法与这个文件比较：";

inline const TText kReplaced = "替换完毕，已重新分析资源文件：";
inline const TText kConvertedDds = "{0} DDS，{1}，{2} 级 mipmap";
inline const TText kConvertedTga = "{0} 位 TGA，{1}";
inline const TText kConvertedTgaRunLength = "{0} 位 TGA，{1}，行程编码";
inline const TText kConvertedText = "{0} 编码的文本";
inline const TText kConvertedInto = "已转换为条目原来的格式：";
inline const TText kReplaceTitle = "替换 {0}";
inline const TText kReplaceFailed = "没有替换，资源文件保持原样。";

// 用其他程序打开: {0} the entry's name, {1} the file written or the archive.
inline const TText kWriteBack = "已修改 {0}，是否写回资源文件？";
inline const TText kRunsAsProgram = "{0} 是程序、脚本或快捷方式，系统会运行它而不是打开它：资源文件中的内容不可信，所以没有打开。\n"
                                    "需要时请用“导出选中项”导出后自行处理。";
inline const TText kNotOpened = "系统中没有能打开 {0} 的程序。\n它已导出为：{1}";
inline const TText kWriteBackElsewhere = "已修改 {0}，但它来自资源文件 {1}，窗口中现在是另一个资源文件，没有写回。\n"
                                         "请重新分析 {1} 后再打开它。";
inline const TText kWriteBackGone = "已修改 {0}，但资源文件 {1} 中已找不到它打开时的那个条目（已重命名、删除，或有别的条目取了同样的名称），没有写回。";

// The replace dialog's kinds of file, by the extension {0} (in capitals).
inline const TText kKindEvery = "所有文件 (*.*)";
inline const TText kKindFile = "{0} 文件";
inline const TText kKindTexture = "{0} 纹理";
inline const TText kKindPicture = "{0} 图片";
inline const TText kKindText = "文本文件";
inline const TText kKindSettings = "配置文件";
inline const TText kKindTable = "{0} 表格";
inline const TText kKindScript = "{0} 脚本";
inline const TText kKindSound = "{0} 音频";
// Every kind of file a texture can be made from, its own and the pictures.
inline const TText kKindUsable = "可用于该条目的文件";

// {1}: what was not done to them (kVerbPack, kVerbAdd).
inline const TText kLinksLeftOut = "有 {0} 个符号链接没有{1}。";
inline const TText kVerbPack = "打包";
// 添加文件…, 删除, 重命名: what was done, what was asked, what was refused.
inline const TText kVerbAdd = "添加";
inline const TText kVerbRemove = "删除";
inline const TText kVerbRename = "重命名";
inline const TText kVerbEdit = "修改";
inline const TText kRemoveQuestion = "是否从资源文件中删除下列各项？共 {0} 个条目，删除后无法恢复。";
inline const TText kReplaceQuestion = "资源文件中已有下列 {0} 个同名条目，是否用新的文件替换它们？";
inline const TText kEdited = "{0}完毕（{1} 个条目），已重新分析资源文件：";
inline const TText kAddLeftOut = "以下文件没有添加：";
inline const TText kAddRefused = "以下文件无法放进资源文件：";
inline const TText kEditFailed = "没有{0}，资源文件保持原样。";
inline const TText kPackRefused = "没有打包：以下文件无法放进资源文件。";
inline const TText kPacked = "打包完毕：";
inline const TText kPackLeftOut = "以下文件没有打包：";
inline const TText kPackStopped = "打包已停止，没有写出新的资源文件。";

inline const TText kBatchStopped = "导出已停止。";
inline const TText kBatchFailed = "有 {0} 个资源文件导出失败：";
inline const TText kBatchNotReached = "没有导出：";
// Between the names of a list on one line, and after its last.
inline const TText kListSeparator = "、";
inline const TText kBatchWritten = "导出 {0} 个文件";
inline const TText kBatchSkipped = "，跳过 {0} 个：";
inline const TText kBatchTitle = " - 正在导出第 {0} 个，共 {1} 个：";

inline const TText kProblemFileSystem = "{0}出现了问题。";
inline const TText kEntryNumber = "第 {0} 个条目";
inline const TText kProblemEntryDamaged = "{0}已损坏（{1}）；含有损坏条目的资源文件无法重新写出。";
inline const TText kProblemTooManyEntries = "条目太多，一个资源文件容纳不下。";
inline const TText kProblemNameTooLong = "{0}的名称超过了 255 个字节。";
inline const TText kProblemArchiveTooLarge = "新的资源文件将有 {0} 字节，超出了资源文件所能容纳的大小（2 GiB）。";
inline const TText kProblemFileTooLarge = "{0}太大，一个条目最多只能有 2 GiB。";
inline const TText kProblemNothingToReplace = "没有要替换的条目。";
inline const TText kProblemEntryNotInArchive = "{0}不在资源文件中。";
inline const TText kProblemReplacedTwice = "{0}被指定替换了两次。";
inline const TText kProblemNothingToEdit = "没有要添加、删除或重命名的条目。";
inline const TText kProblemEntryNotFound = "资源文件中没有“{0}”。";
// A name given to an entry, {0} quoted.
inline const TText kProblemNameParentComponent = "{0}含有“..”，会落到导出目录之外。";
inline const TText kProblemNameNoFileName = "{0}不是文件名（为空，或以分隔符或“.”结尾）。";
inline const TText kProblemNameNotAllowed = "{0}：{1}。";
inline const TText kProblemNameNoEntryName = "{0}不能作为条目名称。";
// {1}: the entry in the way (kEntryNumber).
inline const TText kProblemNameTakenByEntry = "{0}已有条目（{1}）。";
inline const TText kProblemNameTakenByFolder = "{0}是资源文件中的文件夹（{1}在其中）。";
inline const TText kProblemNameTakenInPath = "{0}需要的文件夹已是一个条目（{1}）。";
inline const TText kProblemNameTaken = "{0}已被占用。";
inline const TText kProblemNameGivenTwice = "有两个新名称都是“{0}”。";
inline const TText kProblemRenamedTwice = "{0}被两次重命名。";
// Left out by the walk of a folder: packed, added (添加文件…, a drop) or compared.
inline const TText kProblemTemporaryName = "名称与本程序的临时文件相同（可能是中断的运行留下的），没有加入；改名后即可加入。";
inline const TText kProblemNotARegularFile = "不是普通文件，没有加入。";
inline const TText kProblemLinkLeadsNowhere = "符号链接指向不存在的位置，没有加入。";
inline const TText kProblemLinkToAFolderItIsIn = "符号链接指向它所在的文件夹，没有加入。";
inline const TText kProblemLinkToOutside = "符号链接指向所选文件夹之外，没有加入。";
inline const TText kProblemNameNotUtf8 = "文件名不是有效的 UTF-8 文本。";
inline const TText kProblemNameHoldsBackslash = "名称含有反斜杠，资源文件会把它当作文件夹分隔符。";
inline const TText kProblemNameNotInCodePage = "名称无法用 {0} 编码写入。";
inline const TText kProblemNameTooLongInCodePage = "名称用 {0} 编码有 {1} 个字节，资源文件最多只能容纳 255 个。";
inline const TText kProblemTextNotReadInCodePage = "文本并非全部是 {0} 编码。";
inline const TText kProblemTooLargeToConvert = "超过 {0} 字节，太大，无法转换。";
inline const TText kProblemConvertedNameTaken = "转换后的名称“{0}”已是另一个条目的名称。";
inline const TText kProblemPictureSizeDiffers =
    "图片是 {0} × {1} 像素，条目的图片是 {2} × {3} 像素；请换成同样大小的图片。";
inline const TText kProblemPictureFormatNotWritten = "条目是 {0} 格式的图片，本程序不会写出这种格式。";
// {0} the other form's name, {1} the entry (kEntryNamed).
inline const TText kProblemBothFormsEdited = "它和“{0}”都与{1}不同；请只在其中一个里修改。";
// {0} the entry (kEntryNumber, or kEntryNamed), {1} the damage.
inline const TText kEntryNamed = "{0}“{1}”";
inline const TText kProblemEntryToConvertDamaged =
    "它对应的{0}已损坏（{1}），读不出条目原来的格式，无法把文件转换成它（已是条目格式的文件会按原样放入）。";
inline const TText kProblemTextNotInCodePage = "第 {0} 行第 {1} 列的字符 {2} 无法用 {3} 编码写入。";
inline const TText kProblemTextNotUtf8 = "第 {0} 行第 {1} 列的字节 {2} 不是 UTF-8，文件也不是 {3} 编码的文本。";
inline const TText kProblemOutputBeyondArchive =
    "要导出的条目共有 {0}，远远超过资源文件本身的大小（{1}）：其中很多条目指向同一段数据。";
inline const TText kProblemOutputBeyondFreeSpace = "要导出的条目共有 {0}，超过了导出目录所在磁盘的可用空间（{1}）。";
// {0} the file to write, quoted; {1} the file read.
inline const TText kProblemOutputIsInput = "{0}就是正在读取的“{1}”（或在其中），不能写入这里。";
inline const TText kPatchNotAPatch = "这不是补丁文件。";
inline const TText kPatchNewerVersion = "这是更新版本的补丁，本程序无法读取，请更新本程序。";
inline const TText kPatchNameLandsNowhere = "补丁已损坏或不可信：其中的名称“{0}”含有“..”或没有文件名。";
inline const TText kPatchDataChanged = "补丁文件在读取时被改动了。";
inline const TText kPatchDamaged = "补丁已损坏或不完整，未作任何修改。";
inline const TText kPatchEntryLandsNowhere = "条目“{0}”的名称含有“..”或没有文件名，补丁无法携带它。";
inline const TText kProblemUnexpected = "出现了意外的错误。";
inline const TText kOutOfMemory = "内存不足。";

// The preview's summary, and a picture's line in it.
inline const TText kPreviewImageSize = "图片：{0}，{1} × {2} 像素";
inline const TText kPreviewSummary = "{0}\n大小：{1}　位置：{2}　密钥：{3}";
inline const TText kPreviewTruncated = "只显示了开头的 {0} 字节。";
// A node's tooltip below its path: a file's size, a folder's contents.
inline const TText kTipFileSize = "大小：{0} 字节";
inline const TText kTipFolder = "共 {0} 个条目，合计 {1} 字节";

// 制作补丁…, 应用补丁…, 还原 and the players' patcher: what they say.
inline const TText kPatchMadeAgainst = "制作自：“{0}”（{1}，{2} 个条目）";
inline const TText kPatchCounts = "修改 {0} 个条目，新增 {1} 个，删除 {2} 个；补丁携带的数据共 {3}";
inline const TText kPatchMarkRemoved = "[删] ";
inline const TText kPatchMoreNamed = "……另有 {0} 个";
inline const TText kPatchSaved = "补丁已保存：";
inline const TText kPatchNotMade = "补丁没有做成，没有写出文件。";
inline const TText kPatchEntryMissing = "{0}：资源文件中没有这个条目";
inline const TText kPatchEntryDiffers = "{0}：内容与制作补丁时的不同";
inline const TText kPatchApplied = "补丁已应用：";
inline const TText kPatchOriginalKept = "原来的资源文件保留为：";
inline const TText kPatchRestAppliedAlready = "补丁的其余部分已经应用过了，资源文件没有改动：";
inline const TText kPatchNotPatched = "以下条目没有修补：";
inline const TText kPatchAppliedAlready = "这个补丁已经应用过了，资源文件没有改动：";
inline const TText kPatchConflicts = "资源文件与制作补丁时的原文件不同，补丁没有应用，资源文件没有改动：";
inline const TText kPatchConflictsNamed = "以下条目与补丁所依据的不同：";
inline const TText kPatchNotApplied = "补丁没有应用，资源文件没有改动。";
inline const TText kPatchApplyToAnalysed = "是否将补丁应用到当前分析的资源文件？";
inline const TText kPatchApplyToOther = "否：选择其他资源文件";
inline const TText kPatchApplyTo = "是否将补丁应用到：";
inline const TText kPatchBackupKept = "原来的资源文件会保留为备份。";
inline const TText kPatchChooseArchive = "选择要应用补丁的资源文件（{0}）";
inline const TText kRestoreQuestion = "是否用备份还原资源文件？";
inline const TText kRestoreReplaces = "将替换";
inline const TText kRestorePatchedLost = "修补后的资源文件不会保留。";
inline const TText kPatcherNotBeside = "补丁程序旁边没有“{0}”，请选择要修补的资源文件。";
inline const TText kRestoreFailed = "没有还原，资源文件没有改动。";
inline const TText kRestored = "已用备份还原资源文件：";
inline const TText kRestoredFrom = "用的备份是：";

// 在内容中查找 and 打开导出目录.
inline const TText kNotSearched = "有 {0} 个条目的数据不完整（超出了资源文件的范围），没有在其中完整地查找：";
inline const TText kCannotOpenFolder = "无法在文件管理器中打开导出目录：";

}  // namespace words

}  // namespace qov
