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
#include <atomic>
#include <iterator>
#include <cstdio>
#include <new>
#include <ostream>

namespace qov {

using namespace words;

namespace {

std::atomic<TLanguage> language{TLanguage::Chinese};

std::vector<const TText*>& Registered()
{
    static std::vector<const TText*> texts;
    return texts;
}

}  // namespace

TLanguage Language()
{
    return language.load(std::memory_order_relaxed);
}

void SetLanguage(TLanguage chosen)
{
    language.store(chosen, std::memory_order_relaxed);
}

std::string LanguageCode(TLanguage l)
{
    return l == TLanguage::English ? "en" : "zh";
}

TLanguage LanguageOfCode(const std::string& code)
{
    return code == "en" ? TLanguage::English : TLanguage::Chinese;
}

TText::TText(const char* chinese) : chinese_(chinese)
{
    // Made before main() runs, one after another: the list is whole, and
    // only read, by the time anything asks for it.
    Registered().push_back(this);
}

const std::string& TText::In(TLanguage l) const
{
    if (l == TLanguage::English) {
        const std::string& english = English();
        if (!english.empty())
            return english;
    }
    return chinese_;
}

std::ostream& operator<<(std::ostream& out, const TText& text)
{
    return out << text.Get();
}

const std::vector<const TText*>& AllTexts()
{
    return Registered();
}

std::string Fill(const TText& pattern, std::initializer_list<std::string_view> values)
{
    const std::string& text = pattern;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' && text[i + 2] == '}') {
            const size_t n = size_t(text[i + 1] - '0');
            if (n < values.size())
                out += values.begin()[n];
            i += 2;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

namespace {

// `line` on a line of its own after `text`.
void AddLine(std::string& text, const std::string& line)
{
    text += '\n';
    text += line;
}

std::string DamageText(ArchiveDamage damage)
{
    switch (damage) {
    case ArchiveDamage::None: break;
    case ArchiveDamage::ShortHeader: return kDamageShortHeader;
    case ArchiveDamage::CountTooLarge: return kDamageCountTooLarge;
    case ArchiveDamage::DirectoryBelowZero: return kDamageDirectoryBelowZero;
    case ArchiveDamage::DirectoryPastEnd: return kDamageDirectoryPastEnd;
    case ArchiveDamage::NamesPastEnd: return kDamageNamesPastEnd;
    case ArchiveDamage::CountBeyondMemory: return kDamageCountBeyondMemory;
    case ArchiveDamage::CountBelowZero: return kDamageCountBelowZero;
    }
    return {};
}

std::string SkipText(SkipReason reason)
{
    switch (reason) {
    case SkipReason::ParentComponent: return kSkipParentComponent;
    case SkipReason::NoFileName: return kSkipNoFileName;
    case SkipReason::DataOutsideFile: return kSkipDataOutsideFile;
    case SkipReason::DataEndsEarly: return kSkipDataEndsEarly;
    case SkipReason::WouldOverwriteArchive: return kSkipWouldOverwriteArchive;
    case SkipReason::NameTooLong: return kSkipNameTooLong;
    case SkipReason::FileInTheWay: return kSkipFileInTheWay;
    case SkipReason::FolderInTheWay: return kSkipFolderInTheWay;
    case SkipReason::SymbolicLinkInPath: return kSkipSymbolicLinkInPath;
    case SkipReason::NotCreated: return kSkipNotCreated;
    case SkipReason::AlreadyExists: return kSkipAlreadyExists;
    case SkipReason::NameNotAllowed: return kSkipNameNotAllowed;
    case SkipReason::NotReplaced: return kSkipNotReplaced;
    }
    return {};
}

std::string EntryDamageText(EntryDamage damage)
{
    switch (damage) {
    case EntryDamage::None: break;
    case EntryDamage::NegativeOffset: return kEntryNegativeOffset;
    case EntryDamage::NegativeSize: return kEntryNegativeSize;
    case EntryDamage::PastEnd: break;
    }
    return kEntryPastEnd;
}

std::string RefusalText(const TNameRefusal& refusal)
{
    switch (refusal.Kind) {
    case TNameRefusal::ControlCharacter: return kRefusalControlCharacter;
    case TNameRefusal::ForbiddenCharacter: return Fill(kRefusalForbiddenCharacter, {std::string(1, refusal.Character)});
    case TNameRefusal::LastDotOrSpace: return kRefusalLastDotOrSpace;
    case TNameRefusal::DeviceName: return kRefusalDeviceName;
    }
    return kRefusalOther;
}

std::string Verb(FileOperation operation)
{
    switch (operation) {
    case FileOperation::Open: return kCannotOpen;
    case FileOperation::Create: return kCannotCreate;
    case FileOperation::Read: return kCannotRead;
    case FileOperation::Write: return kCannotWrite;
    case FileOperation::Rename: return kCannotRename;
    case FileOperation::Remove: return kCannotRemove;
    }
    return kFileTrouble;
}

// The reason of a file's trouble, in the window's language whatever the system's.
std::string ReasonOf(const PlatformError& e)
{
    switch (e.Kind()) {
    case ErrorKind::NotFound: return kErrorNotFound;
    case ErrorKind::AccessDenied: return kErrorAccessDenied;
    case ErrorKind::InUse: return kErrorInUse;
    case ErrorKind::IsAFolder: return kErrorIsAFolder;
    case ErrorKind::NotAFolder: return kErrorNotAFolder;
    case ErrorKind::NoSpace: return kErrorNoSpace;
    case ErrorKind::ReadOnly: return kErrorReadOnly;
    case ErrorKind::NameTooLong: return kErrorNameTooLong;
    case ErrorKind::IoError: return kErrorIoError;
    case ErrorKind::HardLinks: return kErrorHardLinks;
    case ErrorKind::Changed: return kErrorChanged;
    case ErrorKind::ChangedWhileRead: return kErrorChangedWhileRead;
    case ErrorKind::NotRegularFile: return kErrorNotRegularFile;
    case ErrorKind::DanglingLink: return kErrorDanglingLink;
    case ErrorKind::SymbolicLink: return kErrorSymbolicLink;
    case ErrorKind::Exists: return kErrorExists;
    case ErrorKind::InvalidName: return kErrorInvalidName;
    case ErrorKind::Other: break;
    }
    return e.Code() != 0 ? Fill(kErrorSystemCode, {std::to_string(e.Code())}) : std::string(kErrorSystem);
}

// What more a skipped entry's reason has to say, or nothing: the file
// system's trouble, why a name is refused, where the data lies.
std::string SkipDetailText(const TSkipDetail& detail)
{
    if (detail.Trouble) {
        std::string reason = ReasonOf(*detail.Trouble);
        const std::string& stop = kFullStop;
        if (reason.ends_with(stop))
            reason.resize(reason.size() - stop.size());
        return Fill(kNamed, {EscapeControls(detail.Trouble->Path(), false), reason});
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
    std::string text(1, '\n');
    return text += Fill(kNotListed, {std::to_string(count)});
}

// The lines naming what an export left out, at most kReportedEntries of them.
std::string SkippedLines(const ExportReport& report)
{
    std::string text = Fill(kSkippedCount, {std::to_string(report.SkippedCount)});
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
    std::string text = Fill(kConvertedCount, {std::to_string(report.Converted)});
    if (report.NotConvertedCount == 0)
        return text;
    AddLine(text, Fill(kNotConvertedCount, {std::to_string(report.NotConvertedCount)}));
    const size_t shown = std::min<size_t>(report.NotConverted.size(), kReportedEntries);
    for (size_t i = 0; i < shown; ++i)
        AddLine(text, Fill(kNamed, {ShownName(report.NotConverted[i].Name), ProblemText(report.NotConverted[i].Problem)}));
    if (size_t(report.NotConvertedCount) > shown)
        text += NotListedText(size_t(report.NotConvertedCount) - shown);
    return text;
}

}  // namespace

std::vector<std::string> IntroductoryText()
{
    return {kTitle, "", kIntro1, "", kIntro2, "", "", "", "", kIntro3};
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
    std::string text = Fill(kBytes, {GroupedNumber(bytes)});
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
    return kTextAnalysed + "\n"
           + Fill(kAnalysedDamaged, {std::to_string(std::max(entries, 0)), std::to_string(result.DamagedEntries)});
}

std::string FormatNotReadText(const std::string& format)
{
    return format.empty() ? std::string(kPictureNotRead) : Fill(kFormatNotRead, {EscapeControls(format, false)});
}

std::string PictureText(const TProblem& p)
{
    switch (p.Reason) {
    case TReason::PictureTooLarge:
        return Fill(kPictureTooLarge, {GroupedNumber(uint64_t(std::max<int64_t>(p.Width, 0))),
                                       GroupedNumber(uint64_t(std::max<int64_t>(p.Height, 0)))});
    case TReason::PictureUnsupported: return FormatNotReadText(p.Text);
    case TReason::PictureNotEncoded: return kPictureNotEncoded;
    default: return kPictureDamaged;
    }
}

std::string PreviewPictureText(const TProblem& p)
{
    // The preview speaks of the picture it holds ("这张图片……"); a format
    // not read is named as it is. One too large is left unshown on purpose.
    const std::string what = p.Reason == TReason::PictureUnsupported ? PictureText(p) : Fill(kThisPicture, {PictureText(p)});
    return Fill(p.Reason == TReason::PictureTooLarge ? kPreviewTooLargeShowsBytes : kPreviewShowsBytes, {what});
}

std::string TooLargeImageFileText(int64_t bytes)
{
    return Fill(kTooLargeImageFile, {GroupedNumber(uint64_t(bytes))});
}

std::string ExportedText(const ExportReport& report, bool converted)
{
    std::string text = kTextExported;
    if (converted)
        AddLine(text, ConversionLines(report));
    if (report.SkippedCount > 0)
        AddLine(text, SkippedLines(report));
    return text;
}

std::string ExportFailedText(const std::string& error, const ExportReport& report)
{
    std::string text = error;
    AddLine(text, Fill(kExportStopped, {std::to_string(report.Handled)}));
    if (report.SkippedCount > 0) {
        text += '\n';
        text += SkippedLines(report);
    }
    return text;
}

std::string ExportAnywayText(const TProblem& problem, const std::string& archive)
{
    const std::string which =
        archive.empty() ? std::string() : Fill(kNamed, {EscapeControls(std::string(FileNameOf(archive)), false), ""});
    return which + ProblemText(problem) + "\n" + kTextExportAnyway;
}

std::string ArchiveChangedText()
{
    return kTextAnalyseFirst + "\n" + kArchiveChanged;
}

std::string FindPositionText(size_t position, size_t count)
{
    return Fill(kFindPosition, {GroupedNumber(position), GroupedNumber(count)});
}

std::string ComparedText(const std::string& older, int32_t added, int32_t changed, int32_t removed,
                         const std::vector<std::string>& removedNames, size_t damaged, size_t overlapping)
{
    std::string text = kCompared + "\n" + EscapeControls(older, false) + "\n";
    if (added == 0 && changed == 0 && removed == 0 && damaged == 0 && overlapping == 0)
        return text + kComparedSame;
    text += Fill(kComparedCounts, {GroupedNumber(uint64_t(added)), GroupedNumber(uint64_t(changed)),
                                   GroupedNumber(uint64_t(removed))});
    if (damaged > 0)
        AddLine(text, Fill(kComparedDamaged, {GroupedNumber(damaged)}));
    if (overlapping > 0)
        AddLine(text, Fill(kComparedOverlapping, {GroupedNumber(overlapping)}));
    if (added > 0 || changed > 0)
        AddLine(text, kComparedMarks);
    if (removed > 0) {
        AddLine(text, kComparedRemoved);
        for (const std::string& name : removedNames) {
            text += '\n';
            text += ShownName(name);
        }
        if (size_t(removed) > removedNames.size())
            AddLine(text, Fill(kComparedMoreRemoved, {GroupedNumber(uint64_t(removed) - removedNames.size())}));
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
    std::string text = Fill(kNotSearched, {GroupedNumber(names.size())});
    for (size_t i = 0; i < names.size() && i < size_t(kReportedEntries); ++i)
        text.append("\n").append(ShownName(names[i]));
    if (names.size() > size_t(kReportedEntries))
        text += NotListedText(names.size() - size_t(kReportedEntries));
    return text;
}

std::string CannotOpenFolderText(const std::string& folder)
{
    return kCannotOpenFolder + "\n" + EscapeControls(folder, false);
}

std::string NotComparedText(const std::string& older, const std::string& reason)
{
    return kNotCompared + "\n" + EscapeControls(older, false) + "\n" + reason;
}

std::string ReplacedText(const std::string& archive, const std::vector<TConvertedFile>& converted)
{
    return kReplaced + "\n" + EscapeControls(archive, false) + ConvertedText(converted);
}

std::string ConversionText(const TConversion& what)
{
    const std::string size = std::to_string(what.Width) + " × " + std::to_string(what.Height);
    switch (what.Kind) {
    case TConversion::TKind::Dds:
        return Fill(kConvertedDds, {what.Format, size, std::to_string(what.Levels)});
    case TConversion::TKind::Tga:
        return Fill(what.RunLength ? kConvertedTgaRunLength : kConvertedTga, {std::to_string(what.Bits), size});
    case TConversion::TKind::Text: return Fill(kConvertedText, {what.Format});
    }
    return {};
}

std::string ConvertedText(const std::vector<TConvertedFile>& converted)
{
    if (converted.empty())
        return {};
    std::string text = "\n" + kConvertedInto;
    for (size_t i = 0; i < converted.size() && i < size_t(kReportedEntries); ++i)
        AddLine(text, Fill(kQuoted, {EscapeControls(converted[i].Path, false)}) + " → " + ConversionText(converted[i].What));
    if (converted.size() > size_t(kReportedEntries))
        text += NotListedText(converted.size() - size_t(kReportedEntries));
    return text;
}

std::string ReplaceTitle(std::string_view name)
{
    return Fill(kReplaceTitle, {name});
}

std::string ReplaceFilter(std::string_view name)
{
    const std::string every = kKindEvery + "|*.*";
    // What the kinds of file an archive holds are called; any other is
    // "XYZ 文件". An extension of other characters than letters, digits,
    // '_' and '-' (a name is untrusted: '|' or ';' would break the filter)
    // gives no filter of its own.
    struct TKind {
        std::string_view Extension;
        const TText* Kind;
        std::string_view Named;  // how the kind names the format
    };
    static const TKind kinds[] = {
        {"dds", &kKindTexture, "DDS"},  {"tga", &kKindPicture, "TGA"},  {"png", &kKindPicture, "PNG"},
        {"jpg", &kKindPicture, "JPEG"}, {"jpeg", &kKindPicture, "JPEG"}, {"gif", &kKindPicture, "GIF"},
        {"bmp", &kKindPicture, "BMP"},  {"webp", &kKindPicture, "WebP"}, {"psd", &kKindPicture, "PSD"},
        {"txt", &kKindText, ""},         {"ini", &kKindSettings, ""},     {"xml", &kKindFile, "XML"},
        {"json", &kKindFile, "JSON"},   {"csv", &kKindTable, "CSV"},     {"lua", &kKindScript, "Lua"},
        {"wav", &kKindSound, "WAV"},    {"ogg", &kKindSound, "OGG"},     {"mp3", &kKindSound, "MP3"},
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
    std::string kind = Fill(kKindFile, {upper});
    for (const TKind& k : kinds)
        if (k.Extension == lower)
            kind = Fill(*k.Kind, {k.Named});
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
    return kKindUsable + " (" + shown + ")|" + spelled + "|" + Fill(kKindPicture, {"PNG"}) + " (*.png)|*.png;*.PNG|" + own
           + every;
}

std::string WriteBackText(const std::string& name)
{
    return Fill(kWriteBack, {name});
}

std::string RunsAsProgramText(const std::string& name)
{
    return Fill(kRunsAsProgram, {name});
}

std::string NotOpenedText(const std::string& name, const std::string& file)
{
    return Fill(kNotOpened, {name, file});
}

std::string WriteBackElsewhereText(const std::string& name, const std::string& archive)
{
    return Fill(kWriteBackElsewhere, {name, archive});
}

std::string WriteBackGoneText(const std::string& name, const std::string& archive)
{
    return Fill(kWriteBackGone, {name, archive});
}

std::string ReplaceFailedText(const std::string& reason)
{
    return kReplaceFailed + "\n" + reason;
}

namespace {

std::string ProblemLines(const TPackPlan& plan, bool refusals, const TText& verb = kVerbPack);

const TText& EditVerb(TEditKind kind)
{
    switch (kind) {
    case TEditKind::Add: return kVerbAdd;
    case TEditKind::Remove: return kVerbRemove;
    case TEditKind::Rename: return kVerbRename;
    }
    return kVerbEdit;
}

// The first names, each on its line, then how many more there are.
std::string NameLines(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size() && i < size_t(kReportedEntries); ++i)
        AddLine(text, Fill(kQuoted, {ShownName(names[i])}));
    if (names.size() > size_t(kReportedEntries))
        text += NotListedText(names.size() - size_t(kReportedEntries));
    return text;
}

}  // namespace

std::string RemoveQuestionText(const std::vector<std::string>& names, size_t entries)
{
    return Fill(kRemoveQuestion, {GroupedNumber(entries)}) + NameLines(names);
}

std::string ReplaceQuestionText(const std::vector<std::string>& names)
{
    return Fill(kReplaceQuestion, {GroupedNumber(names.size())}) + NameLines(names);
}

std::string EditedText(TEditKind kind, size_t entries, const std::string& archive,
                       const std::vector<const TPackPlan*>& walked)
{
    std::string text = Fill(kEdited, {EditVerb(kind).Get(), GroupedNumber(entries)}) + "\n" + EscapeControls(archive, false);
    for (const TPackPlan* plan : walked) {
        const std::string left = ProblemLines(*plan, false, kVerbAdd);
        if (!left.empty())
            AddLine(text, kAddLeftOut + left);
    }
    return text;
}

std::string AddRefusedText(const TPackPlan& plan)
{
    return kAddRefused + ProblemLines(plan, true);
}

std::string EditFailedText(TEditKind kind, const std::string& reason)
{
    return Fill(kEditFailed, {EditVerb(kind).Get()}) + "\n" + reason;
}

namespace {

// The problems a pack met, the first kReportedEntries of them.
// `verb`: what was not done to the links left out (kVerbPack, kVerbAdd).
std::string ProblemLines(const TPackPlan& plan, bool refusals, const TText& verb)
{
    std::string text;
    size_t shown = 0, all = 0;
    for (const TPackProblem& p : plan.Problems()) {
        if (p.Refusal != refusals)
            continue;
        ++all;
        if (shown++ < size_t(kReportedEntries))
            AddLine(text, Fill(kNamed, {EscapeControls(p.Problem.Path, false), ProblemText(p.Problem)}));
    }
    if (refusals && plan.Refused() > all)
        all = plan.Refused();
    if (all > size_t(kReportedEntries))
        text += NotListedText(all - size_t(kReportedEntries));
    if (!refusals && plan.LinksLeftOut() > 0)
        AddLine(text, Fill(kLinksLeftOut, {std::to_string(plan.LinksLeftOut()), verb.Get()}));
    return text;
}

}  // namespace

std::string PackRefusedText(const TPackPlan& plan)
{
    return kPackRefused + ProblemLines(plan, true);
}

std::string PackedText(const TPackPlan& plan, const std::string& archive)
{
    std::string text = kPacked + "\n" + EscapeControls(archive, false) + ConvertedText(plan.Converted());
    const std::string left = ProblemLines(plan, false);
    if (!left.empty())
        AddLine(text, kPackLeftOut + left);
    return text + "\n" + kTextAnalyseNew;
}

std::string PackFailedText(const std::string& reason)
{
    return reason + "\n" + kPackStopped;
}

namespace {

// A patch's entries, the first kReportedEntries by name, each line made by `line`.
template <class Item, class Line>
void AppendNamed(std::string& text, const std::vector<Item>& items, Line&& line)
{
    size_t shown = 0;
    for (const Item& item : items) {
        if (shown++ == size_t(kReportedEntries))
            break;
        text += "\n  ";
        text += line(item);
    }
    if (items.size() > size_t(kReportedEntries))
        text += "\n  " + Fill(kPatchMoreNamed, {GroupedNumber(items.size() - size_t(kReportedEntries))});
}

}  // namespace

std::string PatchSummaryText(const TPatchSummary& summary)
{
    using TKind = TPatchSummary::TChange::TKind;
    int64_t counts[3] = {};
    for (const TPatchSummary::TChange& change : summary.Changes)
        ++counts[int(change.Kind)];
    std::string text = Fill(kPatchMadeAgainst, {EscapeControls(summary.MadeAgainst, false),
                                                ByteSizeText(uint64_t(std::max<int64_t>(summary.OriginalSize, 0))),
                                                GroupedNumber(uint64_t(std::max(summary.OriginalEntries, 0)))});
    text += "\n"
            + Fill(kPatchCounts, {GroupedNumber(uint64_t(counts[int(TKind::Changed)])),
                                  GroupedNumber(uint64_t(counts[int(TKind::Added)])),
                                  GroupedNumber(uint64_t(counts[int(TKind::Removed)])),
                                  ByteSizeText(uint64_t(std::max<int64_t>(summary.DataBytes, 0)))});
    AppendNamed(text, summary.Changes, [](const TPatchSummary::TChange& change) {
        const TText& mark = change.Kind == TKind::Added     ? kMarkAdded
                            : change.Kind == TKind::Changed ? kMarkChanged
                                                            : kPatchMarkRemoved;
        return mark + ShownName(change.Name);
    });
    return text;
}

std::string PatchMadeText(const std::string& patch, const TPatchSummary& summary)
{
    return kPatchSaved + "\n" + EscapeControls(patch, false) + "\n" + PatchSummaryText(summary);
}

std::string PatchNotMadeText(const std::string& reason)
{
    return reason + "\n" + kPatchNotMade;
}

std::string PatchAppliedText(const std::string& archive, const TPatchApplyResult& result)
{
    using TOutcome = TPatchApplyResult::TOutcome;
    const auto conflicts = [&](std::string text) {
        AppendNamed(text, result.Conflicts, [](const TPatchConflict& conflict) {
            return Fill(conflict.Kind == TPatchConflict::TKind::Missing ? kPatchEntryMissing : kPatchEntryDiffers,
                        {ShownName(conflict.Name)});
        });
        return text;
    };
    std::string written = kPatchApplied + "\n" + EscapeControls(result.Written, false);
    if (!result.Backup.empty())
        written += "\n" + kPatchOriginalKept + "\n" + EscapeControls(result.Backup, false);
    switch (result.Outcome) {
    case TOutcome::Applied: return written;
    case TOutcome::AppliedSkipping:
        if (result.Written.empty())  // what was left to apply was there already
            return conflicts(kPatchRestAppliedAlready + "\n" + EscapeControls(archive, false) + "\n"
                             + kPatchNotPatched);
        return conflicts(written + "\n" + kPatchNotPatched);
    case TOutcome::AlreadyApplied: return kPatchAppliedAlready + "\n" + EscapeControls(archive, false);
    case TOutcome::Conflicts: break;
    }
    return conflicts(kPatchConflicts + "\n" + EscapeControls(archive, false) + "\n" + kPatchConflictsNamed);
}

std::string PatchNotAppliedText(const std::string& reason)
{
    return reason + "\n" + kPatchNotApplied;
}

std::string ApplyToAnalysedText(const std::string& summary, const std::string& archive)
{
    return summary + "\n\n" + kPatchApplyToAnalysed + "\n" + EscapeControls(archive, false) + "\n"
           + kPatchApplyToOther;
}

std::string ApplyPatchQuestionText(const std::string& summary, const std::string& archive)
{
    return summary + "\n\n" + kPatchApplyTo + "\n" + EscapeControls(archive, false) + "\n" + kPatchBackupKept;
}

std::string ChooseArchiveForPatchTitle(const std::string& madeAgainst)
{
    return Fill(kPatchChooseArchive, {EscapeControls(madeAgainst, false)});
}

std::string RestoreQuestionText(const std::string& archive, const std::string& backup)
{
    return kRestoreQuestion + "\n" + EscapeControls(backup, false) + "\n" + kRestoreReplaces + "\n"
           + EscapeControls(archive, false) + "\n" + kRestorePatchedLost;
}

std::string PatcherNotBesideText(const std::string& madeAgainst)
{
    return Fill(kPatcherNotBeside, {EscapeControls(madeAgainst, false)});
}

std::string RestoreFailedText(const std::string& reason)
{
    return reason + "\n" + kRestoreFailed;
}

std::string RestoredText(const std::string& archive, const std::string& backup)
{
    return kRestored + "\n" + EscapeControls(archive, false) + "\n" + kRestoredFrom + "\n"
           + EscapeControls(backup, false);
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
        return Fill(kQuoted, {EscapeControls(std::string(FileNameOf(archive)), false)});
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
        AddLine(failures, Fill(kNamed, {EscapeControls(std::string(FileNameOf(e.Archive)), false), reason}));
    }
    if (batch.Stopped) {
        text = kBatchStopped;
        if (failed > 0)
            text += failures;
    } else if (failed > 0) {
        text = Fill(kBatchFailed, {std::to_string(failed)}) + failures;
    } else {
        text = kTextExported;
    }
    if (!batch.NotReached.empty()) {
        AddLine(text, kBatchNotReached);
        for (size_t i = 0; i < batch.NotReached.size(); ++i)
            text += (i > 0 ? kListSeparator.Get() : std::string()) + quoted(batch.NotReached[i]);
        text += kFullStop;
    }
    // What each folder made holds; a folder never made is never named.
    for (const TArchiveExport& e : batch.Archives) {
        if (!e.FolderMade)
            continue;
        text += "\n\n" + EscapeControls(std::string(FileNameOf(e.Archive)), false) + " → "
                + EscapeControls(e.Folder, false) + "\n";
        text += Fill(kBatchWritten, {GroupedNumber(uint64_t(std::max(e.Written, 0)))});
        if (e.Skipped > 0) {
            text += Fill(kBatchSkipped, {GroupedNumber(uint64_t(e.Skipped))});
            for (const std::string& line : e.SkipLines)
                AddLine(text, line);
            if (size_t(e.Skipped) > e.SkipLines.size())
                text += NotListedText(size_t(e.Skipped) - e.SkipLines.size());
        } else {
            text += kFullStop;
        }
    }
    return text;
}

std::string BatchTitle(size_t current, size_t count, const std::string& archive)
{
    return kTitle + Fill(kBatchTitle, {std::to_string(current), std::to_string(count)})
           + EscapeControls(std::string(FileNameOf(archive)), false);
}

std::string ShownName(std::string_view name)
{
    return EscapeControls(WithNativeSeparators(name), false);
}

std::string SkipLine(const SkippedEntry& s)
{
    const std::string detail = SkipDetailText(s.Detail);
    return detail.empty() ? Fill(kNamed, {ShownName(s.Name), SkipText(s.Reason)})
                          : Fill(kNamedDetail, {ShownName(s.Name), SkipText(s.Reason), detail});
}

std::string ProblemText(const ProblemError& error)
{
    if (const auto* file = dynamic_cast<const PlatformError*>(&error))
        return Fill(kFileProblem, {Verb(file->Operation()), EscapeControls(file->Path(), false), ReasonOf(*file)});
    return ProblemText(error.Problem());
}

namespace {

// "“NAME”：" for a problem that names an entry's name, nothing otherwise.
std::string NamedText(const TProblem& p)
{
    return p.Name.empty() ? std::string() : Fill(kNamed, {ShownName(p.Name), ""});
}

}  // namespace

std::string ProblemText(const TProblem& p)
{
    const std::string quoted = Fill(kQuoted, {EscapeControls(p.Path, false)});
    const std::string entry = Fill(kEntryNumber, {GroupedNumber(uint64_t(std::max<int64_t>(p.Index, 0)))});
    const auto number = [](int64_t n) { return std::to_string(n); };
    switch (p.Reason) {
    case TReason::FileSystem: return Fill(kProblemFileSystem, {quoted});
    case TReason::ArchiveChanged: return ArchiveChangedText();
    case TReason::NotAnArchive:
        return p.Detail == 0 ? std::string(kTextNotQov) : DamageText(ArchiveDamage(p.Detail));
    case TReason::EntryDamaged: return Fill(kProblemEntryDamaged, {entry, EntryDamageText(EntryDamage(p.Detail))});
    case TReason::TooManyEntries: return kProblemTooManyEntries;
    case TReason::NameTooLong: return Fill(kProblemNameTooLong, {entry});
    case TReason::ArchiveTooLarge: return Fill(kProblemArchiveTooLarge, {GroupedNumber(uint64_t(p.Number))});
    case TReason::FileTooLarge: return Fill(kProblemFileTooLarge, {quoted});
    case TReason::NothingToReplace: return kProblemNothingToReplace;
    case TReason::EntryNotInArchive: return Fill(kProblemEntryNotInArchive, {entry});
    case TReason::ReplacedTwice: return Fill(kProblemReplacedTwice, {entry});
    case TReason::NothingToEdit: return kProblemNothingToEdit;
    case TReason::EntryNotFound: return Fill(kProblemEntryNotFound, {ShownName(p.Name)});
    case TReason::NameLandsNowhere: {
        const std::string name = Fill(kQuoted, {ShownName(p.Name)});
        switch (EntryPathProblem(p.Detail)) {
        case EntryPathProblem::ParentComponent: return Fill(kProblemNameParentComponent, {name});
        case EntryPathProblem::NoFileName: return Fill(kProblemNameNoFileName, {name});
        case EntryPathProblem::NameNotAllowed:
            return Fill(kProblemNameNotAllowed,
                        {name, RefusalText(TNameRefusal{TNameRefusal::TKind(p.Number), char(p.Character)})});
        case EntryPathProblem::None: break;
        }
        return Fill(kProblemNameNoEntryName, {name});
    }
    case TReason::NameTaken: {
        const std::string name = Fill(kQuoted, {ShownName(p.Name)});
        switch (TNameClash(p.Detail)) {
        case TNameClash::Entry: return Fill(kProblemNameTakenByEntry, {name, entry});
        case TNameClash::Folder: return Fill(kProblemNameTakenByFolder, {name, entry});
        case TNameClash::FileInPath: return Fill(kProblemNameTakenInPath, {name, entry});
        }
        return Fill(kProblemNameTaken, {name});
    }
    case TReason::NameGivenTwice: return Fill(kProblemNameGivenTwice, {ShownName(p.Name)});
    case TReason::RenamedTwice: return Fill(kProblemRenamedTwice, {entry});
    case TReason::TemporaryName: return kProblemTemporaryName;
    case TReason::NotARegularFile: return kProblemNotARegularFile;
    case TReason::LinkLeadsNowhere: return kProblemLinkLeadsNowhere;
    case TReason::LinkToAFolderItIsIn: return kProblemLinkToAFolderItIsIn;
    case TReason::LinkToOutside: return kProblemLinkToOutside;
    case TReason::NameNotUtf8: return kProblemNameNotUtf8;
    case TReason::NameHoldsBackslash: return kProblemNameHoldsBackslash;
    case TReason::NameNotInCodePage: return NamedText(p) + Fill(kProblemNameNotInCodePage, {p.Text});
    case TReason::NameTooLongInCodePage:
        return NamedText(p) + Fill(kProblemNameTooLongInCodePage, {p.Text, number(p.Number)});
    case TReason::PictureDamaged:
    case TReason::PictureTooLarge:
    case TReason::PictureUnsupported:
    case TReason::PictureNotEncoded: return PictureText(p) + kFullStop;
    case TReason::TextNotReadInCodePage: return Fill(kProblemTextNotReadInCodePage, {p.Text});
    case TReason::TooLargeToConvert: return Fill(kProblemTooLargeToConvert, {GroupedNumber(uint64_t(p.Number))});
    case TReason::ConvertedNameTaken: return Fill(kProblemConvertedNameTaken, {ShownName(p.Text)});
    case TReason::PictureSizeDiffers:
        return Fill(kProblemPictureSizeDiffers,
                    {number(p.Width), number(p.Height), number(p.EntryWidth), number(p.EntryHeight)});
    case TReason::PictureFormatNotWritten: return Fill(kProblemPictureFormatNotWritten, {p.Text});
    case TReason::BothFormsEdited:
        return Fill(kProblemBothFormsEdited, {ShownName(p.Text), Fill(kEntryNamed, {entry, ShownName(p.Name)})});
    case TReason::EntryToConvertDamaged:
        return Fill(kProblemEntryToConvertDamaged, {p.Name.empty() ? entry : Fill(kEntryNamed, {entry, ShownName(p.Name)}),
                                                    EntryDamageText(EntryDamage(p.Detail))});
    case TReason::TextNotInCodePage: {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(p.Character));
        return Fill(kProblemTextNotInCodePage, {number(p.Number), number(p.Detail), code, p.Text});
    }
    case TReason::TextNotUtf8: {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", unsigned(p.Character));
        return Fill(kProblemTextNotUtf8, {number(p.Number), number(p.Detail), byte, p.Text});
    }
    case TReason::OutputBeyondArchive:
        return Fill(kProblemOutputBeyondArchive, {ByteSizeText(uint64_t(p.Number)), ByteSizeText(uint64_t(p.Limit))});
    case TReason::OutputBeyondFreeSpace:
        return Fill(kProblemOutputBeyondFreeSpace, {ByteSizeText(uint64_t(p.Number)), ByteSizeText(uint64_t(p.Limit))});
    case TReason::PatchDamaged:
        switch (TPatchDamage(p.Detail)) {
        case TPatchDamage::NotAPatch: return kPatchNotAPatch;
        case TPatchDamage::NewerVersion: return kPatchNewerVersion;
        case TPatchDamage::NameLandsNowhere: return Fill(kPatchNameLandsNowhere, {ShownName(p.Name)});
        case TPatchDamage::DataChanged: return kPatchDataChanged;
        default: return kPatchDamaged;
        }
    case TReason::PatchEntryLandsNowhere: return Fill(kPatchEntryLandsNowhere, {ShownName(p.Name)});
    case TReason::OutputIsInput: return Fill(kProblemOutputIsInput, {quoted, EscapeControls(p.Text, false)});
    }
    return kProblemUnexpected;
}

std::string DescribeError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ProblemError& e) {
        return ProblemText(e);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kProblemUnexpected;
    }
}

}  // namespace qov
