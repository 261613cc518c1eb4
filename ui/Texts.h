#pragma once
// The window's own texts (UTF-8), and the messages it puts together from
// results, the same for every window.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

struct AnalysisResult;
struct ExportReport;
class ProblemError;
struct TProblem;
class TPackPlan;
struct TConversion;
struct TConvertedFile;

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

inline const std::string kTitle = "QOV资源文件解包器";
inline const std::string kTextWhichFile = "你想分析哪个文件？";
inline const std::string kTextNotQov = "这不是一个有效的QOV文件！";
inline const std::string kTextAnalysed = "文件分析完毕";
inline const std::string kTextBoxesEmpty = "“资源文件”和“导出目录”不能为空！";
inline const std::string kTextNoExportDir = "没有有效的“导出目录”！";
inline const std::string kTextAnalyseFirst = "请先点击“分析”按钮，对资源文件进行分析";
inline const std::string kTextExported = "导出完毕！";
inline const std::string kTextChooseExportDir = "请选择导出目录";
inline const std::string kTextReallyQuit = "是否真的要退出？";
inline const std::string kCaptionNotice = "提示";
inline const std::string kTextSelectFirst = "请先在列表中选中要导出的文件或文件夹。";
inline const std::string kOpenFilter = "*.qov|*.qov|*.*|*.*";
inline const std::string kLabel1 = "资源文件：";
inline const std::string kLabel2 = "导出目录：";
inline const std::string kButtonBrowse = "...";
inline const std::string kButtonAnalyse = "分析文件";
inline const std::string kButtonExport = "开始导出";
inline const std::string kMenuExportSelected = "导出选中项";
inline const std::string kMenuExportConverted = "导出为常用格式…";
inline const std::string kMenuEncoding = "文件名编码";
inline const std::string kMenuPreview = "预览";
inline const std::string kMenuFind = "查找…";
inline const std::string kMenuFindNext = "查找下一个";
inline const std::string kMenuReplace = "替换…";
inline const std::string kMenuPackLike = "按原样打包…";
inline const std::string kMenuCompare = "比较…";
inline const std::string kMenuOpenWith = "用其他程序打开";
inline const std::string kTextChooseFileToOpen = "请先在列表中选中要打开的文件。";
inline const std::string kMenuAddFiles = "添加文件…";
inline const std::string kMenuRemove = "删除";
inline const std::string kMenuRename = "重命名";
// The marks a comparison leaves in front of a node's text: an entry new in
// the archive shown, or one whose content changed.
inline const std::u16string kMarkAdded = u"[新] ";
inline const std::u16string kMarkChanged = u"[改] ";
// The mark of a file whose entry holds what 在内容中查找 looked for.
inline const std::u16string kMarkFound = u"[含] ";
inline const std::string kFindTitle = "查找";
inline const std::string kFindLabel = "查找内容：";
inline const std::string kFindNext = "下一个";
inline const std::string kFindPrevious = "上一个";
inline const std::string kTextFindNothing = "没有找到匹配的条目。";
inline const std::string kFindInContent = "在内容中查找";
inline const std::string kTextFindSearching = "正在内容中查找……";
inline const std::string kTextFindWhenIdle = "当前的工作完成之后，才能在内容中查找。";
inline const std::string kMenuOpenExportDir = "打开导出目录";
inline const std::string kTextChooseOlder = "选择要比较的资源文件";
inline const std::string kTextCopyDetails = "是否把全部名称复制到剪贴板？";
inline const std::string kTextChooseFileToReplace = "请先在列表中选中要替换的文件。";
inline const std::string kTextChoosePackDir = "请选择要打包的文件夹";
inline const std::string kTextChooseToRemove = "请先在列表中选中要删除的文件或文件夹。";
inline const std::string kTextChooseToRename = "请先在列表中选中要重命名的文件或文件夹。";
inline const std::string kAddFilesFilter = "所有文件 (*.*)|*.*";
inline const std::string kTextAnalyseNew = "是否分析新的资源文件？";
inline const std::string kTextSeveralWhenIdle = "当前的工作完成之后，才能一次导出多个资源文件。";
inline const std::string kPreviewTitle = "预览";
inline const std::string kTextChooseFile = "请先在列表中选中要预览的文件。";
inline const std::string kPreviewChanged = "资源文件在分析之后已经改变，请重新分析后再预览。";
inline const std::string kPreviewUnreadableImage = "无法读出这张图片，下面显示的是它的字节。";
inline const std::string kPreviewAsText = "以文本查看";
// A picture of a kind we do not read, named as its file names it
// ("BC6H_SF16 (DXGI 96)"): "不支持的格式：…" (without a full stop).
std::string FormatNotReadText(const std::string& format);
// A picture not decoded (PictureDamaged, PictureTooLarge, PictureUnsupported)
// or not encoded (PictureNotEncoded), worded once: "图片已损坏或不完整",
// without a full stop, for the reports...
std::string PictureText(const TProblem& problem);
// ...and the preview's line for it, over the bytes shown instead.
std::string PreviewPictureText(const TProblem& problem);
inline const std::string kPreviewAsBytes = "以字节查看";
inline const std::string kPreviewFit = "适合窗口";
// An image entry too long to be read whole for the preview.
std::string TooLargeImageFileText(int64_t bytes);
inline const std::string kPreviewDecoding = "正在解码图片……";
inline const std::string kPreviewDamaged = "这个条目已损坏：数据超出了资源文件的范围，无法预览。";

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
inline const std::string kTextExportAnyway = "是否仍要导出？";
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

}  // namespace qov
