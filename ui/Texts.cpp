#include "ui/Texts.h"

#include "archive/Analysis.h"
#include "archive/Conversion.h"
#include "archive/Edit.h"
#include "archive/EntryPath.h"
#include "archive/Export.h"
#include "archive/PackPlan.h"
#include "archive/Patch.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/Unicode.h"
#include "ui/Naming.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <new>

namespace qov {
namespace {

std::string DamageText(ArchiveDamage damage)
{
    switch (damage) {
    case ArchiveDamage::None: break;
    case ArchiveDamage::ShortHeader: return "文件头不完整：文件短于16个字节。";
    case ArchiveDamage::CountTooLarge: return "文件已损坏：条目数超出了文件长度所能容纳的数量。";
    case ArchiveDamage::DirectoryBelowZero: return "文件已损坏：目录位置小于零。";
    case ArchiveDamage::DirectoryPastEnd: return "文件已损坏：目录表超出了文件末尾。";
    case ArchiveDamage::NamesPastEnd: return "文件已损坏：文件名记录超出了文件末尾。";
    case ArchiveDamage::CountBeyondMemory: return "条目数太多，本机内存不足以载入。";
    }
    return {};
}

std::string SkipText(SkipReason reason)
{
    switch (reason) {
    case SkipReason::ParentComponent: return "名称含有“..”，会写到导出目录之外";
    case SkipReason::NoFileName: return "名称中没有文件名";
    case SkipReason::DataOutsideFile: return "数据超出了资源文件的范围";
    case SkipReason::DataEndsEarly: return "资源文件在数据结束之前就结束了";
    case SkipReason::WouldOverwriteArchive: return "会覆盖正在读取的资源文件本身";
    case SkipReason::NameTooLong: return "路径中的名称太长，文件系统无法保存";
    case SkipReason::FileInTheWay: return "需要建立文件夹的位置已有同名文件";
    case SkipReason::FolderInTheWay: return "要写入文件的位置已有同名文件夹";
    case SkipReason::SymbolicLinkInPath: return "路径经过符号链接，不会跟随";
    case SkipReason::NotCreated: return "文件系统拒绝建立该文件或其文件夹";
    case SkipReason::AlreadyExists: return "文件已存在，保留未动";
    case SkipReason::NameNotAllowed: return "名称含有本系统不允许的字符或设备名";
    }
    return {};
}

std::string EntryDamageText(EntryDamage damage)
{
    switch (damage) {
    case EntryDamage::None: break;
    case EntryDamage::NegativeOffset: return "数据位置小于零";
    case EntryDamage::NegativeSize: return "数据大小小于零";
    case EntryDamage::PastEnd: break;
    }
    return "数据超出了资源文件的范围";
}

std::string RefusalText(const TNameRefusal& refusal)
{
    switch (refusal.Kind) {
    case TNameRefusal::ControlCharacter: return "名称含有控制字符，Windows 不允许";
    case TNameRefusal::ForbiddenCharacter:
        return std::string("名称含有“") + refusal.Character + "”，Windows 不允许在名称中使用";
    case TNameRefusal::LastDotOrSpace: return "名称以点或空格结尾，Windows 会把它去掉";
    case TNameRefusal::DeviceName: return "名称是 Windows 的设备名";
    }
    return "名称不被允许";
}

std::string Verb(FileOperation operation)
{
    switch (operation) {
    case FileOperation::Open: return "无法打开文件";
    case FileOperation::Create: return "无法创建文件";
    case FileOperation::Read: return "无法读取文件";
    case FileOperation::Write: return "无法写入文件";
    case FileOperation::Rename: return "无法重命名文件";
    case FileOperation::Remove: return "无法删除文件";
    }
    return "文件出错";
}

// The reason of a file's trouble, in Chinese whatever the system's language.
std::string ReasonOf(const PlatformError& e)
{
    switch (e.Kind()) {
    case ErrorKind::NotFound: return "找不到该文件或其所在的文件夹。";
    case ErrorKind::AccessDenied: return "没有访问权限。";
    case ErrorKind::IsAFolder: return "这是一个文件夹，不是文件。";
    case ErrorKind::NotAFolder: return "路径中的某一部分不是文件夹。";
    case ErrorKind::NoSpace: return "磁盘空间不足（或文件超出了大小限制）。";
    case ErrorKind::ReadOnly: return "文件系统是只读的。";
    case ErrorKind::NameTooLong: return "文件名太长。";
    case ErrorKind::IoError: return "读写设备时出错。";
    case ErrorKind::HardLinks: return "该文件还有其他硬链接，替换后它们仍会指向旧文件，因此没有替换。请另存为其他文件名。";
    case ErrorKind::Changed: return "该文件已被其他程序替换或改动。";
    case ErrorKind::ChangedWhileRead: return "文件在读取时被改动了。";
    case ErrorKind::NotRegularFile: return "这不是一个普通文件。";
    case ErrorKind::DanglingLink: return "这个符号链接指向不存在的位置。";
    case ErrorKind::SymbolicLink: return "路径经过符号链接，不会跟随。";
    case ErrorKind::Exists: return "已有同名的文件。";
    case ErrorKind::InvalidName: return "文件系统不接受这个名称。";
    case ErrorKind::Other: break;
    }
    return e.Code() != 0 ? "出现了意外的系统错误（错误代码 " + std::to_string(e.Code()) + "）。" : "出现了意外的系统错误。";
}

// What more a skipped entry's reason has to say, or nothing: the file
// system's trouble, why a name is refused, where the data lies.
std::string SkipDetailText(const TSkipDetail& detail)
{
    if (detail.Trouble) {
        std::string reason = ReasonOf(*detail.Trouble);
        if (reason.ends_with("。"))
            reason.resize(reason.size() - std::string_view("。").size());
        return "“" + EscapeControls(detail.Trouble->Path(), false) + "”：" + reason;
    }
    if (detail.Refusal)
        return RefusalText(*detail.Refusal);
    if (detail.Damage != EntryDamage::None)
        return EntryDamageText(detail.Damage);
    return {};
}

// "……另有 3 个未列出。", past the first of a list.
std::string NotListedText(size_t count)
{
    return "\n……另有 " + std::to_string(count) + " 个未列出。";
}

// The lines naming what an export left out, at most kReportedEntries of them.
std::string SkippedLines(const ExportReport& report)
{
    std::string text = "有 " + std::to_string(report.SkippedCount) + " 个条目没有导出：";
    const size_t shown = std::min<size_t>(report.Skipped.size(), kReportedEntries);
    for (size_t i = 0; i < shown; ++i) {
        text += '\n';
        text += SkipLine(report.Skipped[i]);
    }
    if (size_t(report.SkippedCount) > shown)
        text += NotListedText(size_t(report.SkippedCount) - shown);
    return text;
}

// With a conversion: how many were converted, and the lines naming those
// written as they were.
std::string ConversionLines(const ExportReport& report)
{
    std::string text = "有 " + std::to_string(report.Converted) + " 个条目转换成了常用格式。";
    if (report.NotConvertedCount == 0)
        return text;
    text += "\n有 " + std::to_string(report.NotConvertedCount) + " 个条目无法转换，按原样导出：";
    const size_t shown = std::min<size_t>(report.NotConverted.size(), kReportedEntries);
    for (size_t i = 0; i < shown; ++i)
        text += "\n“" + ShownName(report.NotConverted[i].Name) + "”：" + ProblemText(report.NotConverted[i].Problem);
    if (size_t(report.NotConvertedCount) > shown)
        text += NotListedText(size_t(report.NotConvertedCount) - shown);
    return text;
}

}  // namespace

std::vector<std::string> IntroductoryText()
{
    return {
        kTitle, "", "本工具可以解开这款游戏的大部分资源包。", "", "使用中如有疑问，欢迎到作者的网页上留言。",
        "",     "", "",                                   "", "—— 本工具作者",
    };
}

std::string GroupedNumber(uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string ByteSizeText(uint64_t bytes)
{
    std::string text = GroupedNumber(bytes) + " 字节";
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    uint64_t unit = 1024;
    for (size_t i = 0; i < std::size(kUnits) && bytes >= 1024; ++i, unit *= 1024) {
        // In tenths, rounded; 1,023.96 KB is 1.0 MB.
        const uint64_t tenths = bytes / unit * 10 + ((bytes % unit) * 10 + unit / 2) / unit;
        if (tenths >= 10240 && i + 1 < std::size(kUnits))
            continue;
        return text + " (" + GroupedNumber(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[i] + ")";
    }
    return text;
}

std::string NotQovText(const AnalysisResult& result)
{
    if (result.Outcome == AnalysisOutcome::Damaged)
        return kTextNotQov + "\n" + DamageText(result.Damage);
    return kTextNotQov;
}

std::string AnalysedText(const AnalysisResult& result, int32_t entries)
{
    // As designed; a second line only when entries are damaged, which an
    // analysis must not pass over in silence.
    if (result.DamagedEntries == 0)
        return kTextAnalysed;
    return kTextAnalysed + "\n共 " + std::to_string(std::max(entries, 0)) + " 个条目，其中 "
           + std::to_string(result.DamagedEntries) + " 个的数据超出了文件范围，导出时将跳过它们。";
}

std::string FormatNotReadText(const std::string& format)
{
    return format.empty() ? "无法读出这张图片" : "不支持的格式：" + EscapeControls(format, false);
}

std::string PictureText(const TProblem& p)
{
    switch (p.Reason) {
    case TReason::PictureTooLarge:
        return "图片太大（" + GroupedNumber(uint64_t(std::max<int64_t>(p.Width, 0))) + " × "
               + GroupedNumber(uint64_t(std::max<int64_t>(p.Height, 0))) + " 像素）";
    case TReason::PictureUnsupported: return FormatNotReadText(p.Text);
    case TReason::PictureNotEncoded: return "图片无法写成 PNG";
    default: return "图片已损坏或不完整";
    }
}

std::string PreviewPictureText(const TProblem& p)
{
    // The preview speaks of the picture it holds ("这张图片……"); a format
    // not read is named as it is. One too large is left unshown on purpose.
    const std::string words = p.Reason == TReason::PictureUnsupported ? PictureText(p) : "这张" + PictureText(p);
    return words + (p.Reason == TReason::PictureTooLarge ? "，不予显示；" : "，") + "下面显示的是它的字节。";
}

std::string TooLargeImageFileText(int64_t bytes)
{
    return "这张图片太大（" + GroupedNumber(uint64_t(bytes)) + " 字节），不予显示；下面显示的是它的开头。";
}

std::string ExportedText(const ExportReport& report, bool converted)
{
    std::string text = kTextExported;
    if (converted)
        text += "\n" + ConversionLines(report);
    if (report.SkippedCount > 0)
        text += "\n" + SkippedLines(report);
    return text;
}

std::string ExportFailedText(const std::string& error, const ExportReport& report)
{
    std::string text = error;
    text += "\n导出已停止，已处理 ";
    text += std::to_string(report.Handled);
    text += " 个条目。";
    if (report.SkippedCount > 0) {
        text += '\n';
        text += SkippedLines(report);
    }
    return text;
}

std::string ExportAnywayText(const TProblem& problem, const std::string& archive)
{
    const std::string which =
        archive.empty() ? std::string() : "“" + EscapeControls(std::string(FileNameOf(archive)), false) + "”：";
    return which + ProblemText(problem) + "\n" + kTextExportAnyway;
}

std::string ArchiveChangedText()
{
    return kTextAnalyseFirst + "\n资源文件在分析之后已经改变。";
}

std::string FindPositionText(size_t position, size_t count)
{
    return "第 " + GroupedNumber(position) + " 个，共 " + GroupedNumber(count) + " 个";
}

std::string ComparedText(const std::string& older, int32_t added, int32_t changed, int32_t removed,
                         const std::vector<std::string>& removedNames, size_t damaged, size_t overlapping)
{
    std::string text = "比较完毕。较早的资源文件：\n" + EscapeControls(older, false) + "\n";
    if (added == 0 && changed == 0 && removed == 0 && damaged == 0 && overlapping == 0)
        return text + "两个资源文件的条目和内容完全相同。";
    text += "新增 " + GroupedNumber(uint64_t(added)) + " 个，改动 " + GroupedNumber(uint64_t(changed)) + " 个，删除 "
            + GroupedNumber(uint64_t(removed)) + " 个。";
    if (damaged > 0)
        text += "\n另有 " + GroupedNumber(damaged) + " 个条目的数据超出了资源文件的范围，无法比较。";
    if (overlapping > 0)
        text += "\n另有 " + GroupedNumber(overlapping)
                + " 个条目的数据与其他条目重叠，且在两个资源文件中的位置各不相同，逐一比较的工作量过大，没有比较。";
    if (added > 0 || changed > 0)
        text += "\n列表中新增的条目标有“[新]”，改动的标有“[改]”；查找框为空时，按 F3 逐个查看。";
    if (removed > 0) {
        text += "\n删除的条目：";
        for (const std::string& name : removedNames) {
            text += '\n';
            text += ShownName(name);
        }
        if (size_t(removed) > removedNames.size())
            text += "\n……另有 " + GroupedNumber(uint64_t(removed) - removedNames.size()) + " 个";
    }
    return text;
}

std::string RemovedNamesText(const std::vector<std::string>& removedNames)
{
    std::string text;
    for (const std::string& name : removedNames) {
        if (!text.empty())
            text += '\n';
        text += ShownName(name);
    }
    return text;
}

std::string NotSearchedText(const std::vector<std::string>& names)
{
    std::string text = "有 ";
    text.append(GroupedNumber(names.size())).append(" 个条目的数据不完整（超出了资源文件的范围），没有在其中完整地查找：");
    for (size_t i = 0; i < names.size() && i < size_t(kReportedEntries); ++i)
        text.append("\n").append(ShownName(names[i]));
    if (names.size() > size_t(kReportedEntries))
        text += NotListedText(names.size() - size_t(kReportedEntries));
    return text;
}

std::string CannotOpenFolderText(const std::string& folder)
{
    return "无法在文件管理器中打开导出目录：\n" + EscapeControls(folder, false);
}

std::string NotComparedText(const std::string& older, const std::string& reason)
{
    return "无法与这个文件比较：\n" + EscapeControls(older, false) + "\n" + reason;
}

std::string ReplacedText(const std::string& archive, const std::vector<TConvertedFile>& converted)
{
    return "替换完毕，已重新分析资源文件：\n" + EscapeControls(archive, false) + ConvertedText(converted);
}

std::string ConversionText(const TConversion& what)
{
    const std::string size = std::to_string(what.Width) + " × " + std::to_string(what.Height);
    switch (what.Kind) {
    case TConversion::TKind::Dds:
        return what.Format + " DDS，" + size + "，" + std::to_string(what.Levels) + " 级 mipmap";
    case TConversion::TKind::Tga:
        return std::to_string(what.Bits) + " 位 TGA，" + size + (what.RunLength ? "，行程编码" : "");
    case TConversion::TKind::Text: return what.Format + " 编码的文本";
    }
    return {};
}

std::string ConvertedText(const std::vector<TConvertedFile>& converted)
{
    if (converted.empty())
        return {};
    std::string text = "\n已转换为条目原来的格式：";
    for (size_t i = 0; i < converted.size() && i < size_t(kReportedEntries); ++i)
        text += "\n“" + EscapeControls(converted[i].Path, false) + "” → " + ConversionText(converted[i].What);
    if (converted.size() > size_t(kReportedEntries))
        text += NotListedText(converted.size() - size_t(kReportedEntries));
    return text;
}

std::string ReplaceTitle(std::string_view name)
{
    return "替换 " + std::string(name);
}

std::string ReplaceFilter(std::string_view name)
{
    static const std::string every = "所有文件 (*.*)|*.*";
    // What the kinds of file an archive holds are called; any other is
    // "XYZ 文件". An extension of other characters than letters, digits,
    // '_' and '-' (a name is untrusted: '|' or ';' would break the filter)
    // gives no filter of its own.
    struct TKind {
        std::string_view Extension;
        const char* Name;
    };
    static constexpr TKind kinds[] = {
        {"dds", "DDS 纹理"},  {"tga", "TGA 图片"},   {"png", "PNG 图片"},    {"jpg", "JPEG 图片"},
        {"jpeg", "JPEG 图片"}, {"gif", "GIF 图片"},   {"bmp", "BMP 图片"},    {"webp", "WebP 图片"},
        {"psd", "PSD 图片"},  {"txt", "文本文件"},   {"ini", "配置文件"},    {"xml", "XML 文件"},
        {"json", "JSON 文件"}, {"csv", "CSV 表格"},   {"lua", "Lua 脚本"},    {"wav", "WAV 音频"},
        {"ogg", "OGG 音频"},  {"mp3", "MP3 音频"},
    };
    const std::string_view extension = ExtensionOf(name);
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    };
    if (extension.empty() || extension.size() > 16 || !std::all_of(extension.begin(), extension.end(), plain))
        return every;
    std::string lower(extension), upper(extension);
    for (char& c : lower)
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    for (char& c : upper)
        c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    std::string kind = upper + " 文件";
    for (const TKind& k : kinds)
        if (k.Extension == lower)
            kind = k.Name;
    // Each spelling, for the systems whose dialogs tell letter case apart.
    std::string patterns = "*." + lower;
    for (const std::string& other : {upper, std::string(extension)})
        if (patterns.find("*." + other) == std::string::npos)
            patterns += ";*." + other;
    const std::string own = kind + " (*." + lower + ")|" + patterns + "|";
    if (lower != "dds" && lower != "tga")
        return own + every;
    // A texture is made from a picture too, converted into its format: every
    // such file first, a PNG (what an export makes of it) before the
    // texture's own kind, then a PNG alone and the own kind alone.
    std::vector<std::string> forms = {"png", lower, "jpg", "jpeg", "bmp", "gif", "webp"};
    if (lower == "dds")
        forms.push_back("tga");
    std::string shown, spelled;
    for (const std::string& e : forms) {
        std::string up(e);
        for (char& c : up)
            c = char(c - 'a' + 'A');
        if (e != "jpeg")
            shown += std::string(shown.empty() ? "" : ";") + "*." + e;
        spelled += std::string(spelled.empty() ? "" : ";") + "*." + e + ";*." + up;
        if (e == lower && std::string(extension) != lower && std::string(extension) != up)
            spelled += ";*." + std::string(extension);
    }
    return "可用于该条目的文件 (" + shown + ")|" + spelled + "|PNG 图片 (*.png)|*.png;*.PNG|" + own + every;
}

std::string WriteBackText(const std::string& name)
{
    return "已修改 " + name + "，是否写回资源文件？";
}

std::string RunsAsProgramText(const std::string& name)
{
    return name + " 是程序、脚本或快捷方式，系统会运行它而不是打开它：资源文件中的内容不可信，所以没有打开。\n"
                  "需要时请用“导出选中项”导出后自行处理。";
}

std::string NotOpenedText(const std::string& name, const std::string& file)
{
    return "系统中没有能打开 " + name + " 的程序。\n它已导出为：" + file;
}

std::string WriteBackElsewhereText(const std::string& name, const std::string& archive)
{
    return "已修改 " + name + "，但它来自资源文件 " + archive + "，窗口中现在是另一个资源文件，没有写回。\n"
           "请重新分析 " + archive + " 后再打开它。";
}

std::string ReplaceFailedText(const std::string& reason)
{
    return "没有替换，资源文件保持原样。\n" + reason;
}

namespace {

std::string ProblemLines(const TPackPlan& plan, bool refusals, const char* verb = "打包");

const char* EditVerb(TEditKind kind)
{
    switch (kind) {
    case TEditKind::Add: return "添加";
    case TEditKind::Remove: return "删除";
    case TEditKind::Rename: return "重命名";
    }
    return "修改";
}

// The first names, each on its line, then how many more there are.
std::string NameLines(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size() && i < size_t(kReportedEntries); ++i)
        text += "\n“" + ShownName(names[i]) + "”";
    if (names.size() > size_t(kReportedEntries))
        text += NotListedText(names.size() - size_t(kReportedEntries));
    return text;
}

}  // namespace

std::string RemoveQuestionText(const std::vector<std::string>& names, size_t entries)
{
    return "是否从资源文件中删除下列各项？共 " + GroupedNumber(entries) + " 个条目，删除后无法恢复。" + NameLines(names);
}

std::string ReplaceQuestionText(const std::vector<std::string>& names)
{
    return "资源文件中已有下列 " + GroupedNumber(names.size()) + " 个同名条目，是否用新的文件替换它们？" + NameLines(names);
}

std::string EditedText(TEditKind kind, size_t entries, const std::string& archive,
                       const std::vector<const TPackPlan*>& walked)
{
    std::string text = std::string(EditVerb(kind)) + "完毕（" + GroupedNumber(entries) + " 个条目），已重新分析资源文件：\n"
                       + EscapeControls(archive, false);
    for (const TPackPlan* plan : walked) {
        const std::string left = ProblemLines(*plan, false, "添加");
        if (!left.empty())
            text += "\n以下文件没有添加：" + left;
    }
    return text;
}

std::string AddRefusedText(const TPackPlan& plan)
{
    return "以下文件无法放进资源文件：" + ProblemLines(plan, true);
}

std::string EditFailedText(TEditKind kind, const std::string& reason)
{
    return std::string("没有") + EditVerb(kind) + "，资源文件保持原样。\n" + reason;
}

namespace {

// The problems a pack met, the first kReportedEntries of them.
// `verb`: what was not done to the links left out ("打包", "添加").
std::string ProblemLines(const TPackPlan& plan, bool refusals, const char* verb)
{
    std::string text;
    size_t shown = 0, all = 0;
    for (const TPackProblem& p : plan.Problems()) {
        if (p.Refusal != refusals)
            continue;
        ++all;
        if (shown++ < size_t(kReportedEntries))
            text += "\n“" + EscapeControls(p.Problem.Path, false) + "”：" + ProblemText(p.Problem);
    }
    if (refusals && plan.Refused() > all)
        all = plan.Refused();
    if (all > size_t(kReportedEntries))
        text += NotListedText(all - size_t(kReportedEntries));
    if (!refusals && plan.LinksLeftOut() > 0)
        text += "\n有 " + std::to_string(plan.LinksLeftOut()) + " 个符号链接没有" + verb + "。";
    return text;
}

}  // namespace

std::string PackRefusedText(const TPackPlan& plan)
{
    return "没有打包：以下文件无法放进资源文件。" + ProblemLines(plan, true);
}

std::string PackedText(const TPackPlan& plan, const std::string& archive)
{
    std::string text = "打包完毕：\n" + EscapeControls(archive, false) + ConvertedText(plan.Converted());
    const std::string left = ProblemLines(plan, false);
    if (!left.empty())
        text += "\n以下文件没有打包：" + left;
    return text + "\n" + kTextAnalyseNew;
}

std::string PackFailedText(const std::string& reason)
{
    return reason + "\n打包已停止，没有写出新的资源文件。";
}

bool TBatchExport::Failed() const
{
    return Stopped || !NotReached.empty()
           || std::any_of(Archives.begin(), Archives.end(), [](const TArchiveExport& e) { return !e.Failure.empty(); });
}

std::string NotQovReason(const AnalysisResult& result)
{
    return result.Outcome == AnalysisOutcome::Damaged ? DamageText(result.Damage) : kTextNotQov;
}

std::string ExportedArchivesText(const TBatchExport& batch)
{
    const auto quoted = [](const std::string& archive) {
        return "“" + EscapeControls(std::string(FileNameOf(archive)), false) + "”";
    };
    std::string text;
    size_t failed = 0;
    std::string failures;
    for (const TArchiveExport& e : batch.Archives) {
        if (e.Failure.empty())
            continue;
        ++failed;
        // One line each: the reason's own line breaks go.
        std::string reason = e.Failure;
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        failures += "\n" + quoted(e.Archive) + "：" + reason;
    }
    if (batch.Stopped) {
        text = "导出已停止。";
        if (failed > 0)
            text += failures;
    } else if (failed > 0) {
        text = "有 " + std::to_string(failed) + " 个资源文件导出失败：" + failures;
    } else {
        text = kTextExported;
    }
    if (!batch.NotReached.empty()) {
        text += "\n没有导出：";
        for (size_t i = 0; i < batch.NotReached.size(); ++i)
            text += (i > 0 ? "、" : "") + quoted(batch.NotReached[i]);
        text += "。";
    }
    // What each folder made holds; a folder never made is never named.
    for (const TArchiveExport& e : batch.Archives) {
        if (!e.FolderMade)
            continue;
        text += "\n\n" + EscapeControls(std::string(FileNameOf(e.Archive)), false) + " → "
                + EscapeControls(e.Folder, false) + "\n";
        text += "导出 " + GroupedNumber(uint64_t(std::max(e.Written, 0))) + " 个文件";
        if (e.Skipped > 0) {
            text += "，跳过 " + GroupedNumber(uint64_t(e.Skipped)) + " 个：";
            for (const std::string& line : e.SkipLines)
                text += "\n" + line;
            if (size_t(e.Skipped) > e.SkipLines.size())
                text += NotListedText(size_t(e.Skipped) - e.SkipLines.size());
        } else {
            text += "。";
        }
    }
    return text;
}

std::string BatchTitle(size_t current, size_t count, const std::string& archive)
{
    return kTitle + " - 正在导出第 " + std::to_string(current) + " 个，共 " + std::to_string(count) + " 个："
           + EscapeControls(std::string(FileNameOf(archive)), false);
}

std::string ShownName(std::string_view name)
{
    return EscapeControls(WithNativeSeparators(name), false);
}

std::string SkipLine(const SkippedEntry& s)
{
    const std::string detail = SkipDetailText(s.Detail);
    return "“" + ShownName(s.Name) + "”：" + SkipText(s.Reason) + (detail.empty() ? "" : "（" + detail + "）");
}

std::string ProblemText(const ProblemError& error)
{
    if (const auto* file = dynamic_cast<const PlatformError*>(&error))
        return Verb(file->Operation()) + "“" + EscapeControls(file->Path(), false) + "”。\n" + ReasonOf(*file);
    return ProblemText(error.Problem());
}

namespace {

// "“NAME”：" for a problem that names an entry's name, nothing otherwise.
std::string NamedText(const TProblem& p)
{
    return p.Name.empty() ? std::string() : "“" + ShownName(p.Name) + "”：";
}

}  // namespace

std::string ProblemText(const TProblem& p)
{
    const std::string quoted = "“" + EscapeControls(p.Path, false) + "”";
    const std::string entry = "第 " + GroupedNumber(uint64_t(std::max<int64_t>(p.Index, 0))) + " 个条目";
    switch (p.Reason) {
    case TReason::FileSystem: return quoted + "出现了问题。";
    case TReason::ArchiveChanged: return ArchiveChangedText();
    case TReason::NotAnArchive:
        return p.Detail == 0 ? kTextNotQov : DamageText(ArchiveDamage(p.Detail));
    case TReason::EntryDamaged:
        return entry + "已损坏（" + EntryDamageText(EntryDamage(p.Detail)) + "）；含有损坏条目的资源文件无法重新写出。";
    case TReason::TooManyEntries: return "条目太多，一个资源文件容纳不下。";
    case TReason::NameTooLong: return entry + "的名称超过了 255 个字节。";
    case TReason::ArchiveTooLarge:
        return "新的资源文件将有 " + GroupedNumber(uint64_t(p.Number)) + " 字节，超出了资源文件所能容纳的大小（2 GiB）。";
    case TReason::FileTooLarge: return quoted + "太大，一个条目最多只能有 2 GiB。";
    case TReason::NothingToReplace: return "没有要替换的条目。";
    case TReason::EntryNotInArchive: return entry + "不在资源文件中。";
    case TReason::ReplacedTwice: return entry + "被指定替换了两次。";
    case TReason::NothingToEdit: return "没有要添加、删除或重命名的条目。";
    case TReason::EntryNotFound: return "资源文件中没有“" + ShownName(p.Name) + "”。";
    case TReason::NameLandsNowhere: {
        const std::string name = "“" + ShownName(p.Name) + "”";
        switch (EntryPathProblem(p.Detail)) {
        case EntryPathProblem::ParentComponent: return name + "含有“..”，会落到导出目录之外。";
        case EntryPathProblem::NoFileName: return name + "不是文件名（为空，或以分隔符或“.”结尾）。";
        case EntryPathProblem::NameNotAllowed:
            return name + "：" + RefusalText(TNameRefusal{TNameRefusal::TKind(p.Number), char(p.Character)}) + "。";
        case EntryPathProblem::None: break;
        }
        return name + "不能作为条目名称。";
    }
    case TReason::NameTaken: {
        const std::string name = "“" + ShownName(p.Name) + "”";
        switch (TNameClash(p.Detail)) {
        case TNameClash::Entry: return name + "已有条目（" + entry + "）。";
        case TNameClash::Folder: return name + "是资源文件中的文件夹（" + entry + "在其中）。";
        case TNameClash::FileInPath: return name + "需要的文件夹已是一个条目（" + entry + "）。";
        }
        return name + "已被占用。";
    }
    case TReason::NameGivenTwice: return "有两个新名称都是“" + ShownName(p.Name) + "”。";
    case TReason::RenamedTwice: return entry + "被两次重命名。";
    case TReason::TemporaryName: return "名称与本程序的临时文件相同（可能是中断的运行留下的），没有打包；改名后即可打包。";
    case TReason::NotARegularFile: return "不是普通文件，没有打包。";
    case TReason::LinkLeadsNowhere: return "符号链接指向不存在的位置，没有打包。";
    case TReason::LinkToAFolderItIsIn: return "符号链接指向它所在的文件夹，没有打包。";
    case TReason::LinkToOutside: return "符号链接指向要打包的文件夹之外，没有打包。";
    case TReason::NameNotUtf8: return "文件名不是有效的 UTF-8 文本。";
    case TReason::NameHoldsBackslash: return "名称含有反斜杠，资源文件会把它当作文件夹分隔符。";
    case TReason::NameNotInCodePage: return NamedText(p) + "名称无法用 " + p.Text + " 编码写入。";
    case TReason::NameTooLongInCodePage:
        return NamedText(p) + "名称用 " + p.Text + " 编码有 " + std::to_string(p.Number)
               + " 个字节，资源文件最多只能容纳 255 个。";
    case TReason::PictureDamaged:
    case TReason::PictureTooLarge:
    case TReason::PictureUnsupported:
    case TReason::PictureNotEncoded: return PictureText(p) + "。";
    case TReason::TextNotReadInCodePage: return "文本并非全部是 " + p.Text + " 编码。";
    case TReason::TooLargeToConvert: return "超过 " + GroupedNumber(uint64_t(p.Number)) + " 字节，太大，无法转换。";
    case TReason::ConvertedNameTaken: return "转换后的名称“" + ShownName(p.Text) + "”已是另一个条目的名称。";
    case TReason::PictureSizeDiffers:
        return "图片是 " + std::to_string(p.Width) + " × " + std::to_string(p.Height) + " 像素，条目的图片是 "
               + std::to_string(p.EntryWidth) + " × " + std::to_string(p.EntryHeight) + " 像素；请换成同样大小的图片。";
    case TReason::PictureFormatNotWritten: return "条目是 " + p.Text + " 格式的图片，本程序不会写出这种格式。";
    case TReason::BothFormsEdited:
        return "它和“" + ShownName(p.Text) + "”都与" + entry + "“" + ShownName(p.Name) + "”不同；请只在其中一个里修改。";
    case TReason::EntryToConvertDamaged:
        return "它对应的" + entry + (p.Name.empty() ? "" : "“" + ShownName(p.Name) + "”")
               + "已损坏（" + EntryDamageText(EntryDamage(p.Detail)) + "），读不出条目原来的格式，无法把文件转换成它"
                 "（已是条目格式的文件会按原样放入）。";
    case TReason::TextNotInCodePage: {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(p.Character));
        return "第 " + std::to_string(p.Number) + " 行第 " + std::to_string(p.Detail) + " 列的字符 " + code + " 无法用 "
               + p.Text + " 编码写入。";
    }
    case TReason::TextNotUtf8: {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", unsigned(p.Character));
        return "第 " + std::to_string(p.Number) + " 行第 " + std::to_string(p.Detail) + " 列的字节 " + byte
               + " 不是 UTF-8，文件也不是 " + p.Text + " 编码的文本。";
    }
    case TReason::OutputBeyondArchive:
        return "要导出的条目共有 " + ByteSizeText(uint64_t(p.Number)) + "，远远超过资源文件本身的大小（"
               + ByteSizeText(uint64_t(p.Limit)) + "）：其中很多条目指向同一段数据。";
    case TReason::OutputBeyondFreeSpace:
        return "要导出的条目共有 " + ByteSizeText(uint64_t(p.Number)) + "，超过了导出目录所在磁盘的可用空间（"
               + ByteSizeText(uint64_t(p.Limit)) + "）。";
    case TReason::PatchDamaged:
        switch (TPatchDamage(p.Detail)) {
        case TPatchDamage::NotAPatch: return "这不是补丁文件。";
        case TPatchDamage::NewerVersion: return "这是更新版本的补丁，本程序无法读取，请更新本程序。";
        case TPatchDamage::NameLandsNowhere:
            return "补丁已损坏或不可信：其中的名称“" + ShownName(p.Name) + "”含有“..”或没有文件名。";
        case TPatchDamage::DataChanged: return "补丁文件在读取时被改动了。";
        default: return "补丁已损坏或不完整，未作任何修改。";
        }
    case TReason::PatchEntryLandsNowhere:
        return "条目“" + ShownName(p.Name) + "”的名称含有“..”或没有文件名，补丁无法携带它。";
    case TReason::OutputIsInput:
        return quoted + "就是正在读取的“" + EscapeControls(p.Text, false) + "”（或在其中），不能写入这里。";
    }
    return "出现了意外的错误。";
}

std::string DescribeError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ProblemError& e) {
        return ProblemText(e);
    } catch (const std::bad_alloc&) {
        return "内存不足。";
    } catch (...) {
        return "出现了意外的错误。";
    }
}

}  // namespace qov
