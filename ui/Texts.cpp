#include "ui/Texts.h"

#include "archive/Analysis.h"
#include "archive/Export.h"
#include "platform/Unicode.h"

namespace qov {
namespace {

QString DamageText(ArchiveDamage damage)
{
    switch (damage) {
    case ArchiveDamage::None: break;
    case ArchiveDamage::ShortHeader: return QStringLiteral("文件头不完整：文件短于16个字节。");
    case ArchiveDamage::CountTooLarge: return QStringLiteral("文件已损坏：条目数超出了文件长度所能容纳的数量。");
    case ArchiveDamage::DirectoryBelowZero: return QStringLiteral("文件已损坏：目录位置小于零。");
    case ArchiveDamage::DirectoryPastEnd: return QStringLiteral("文件已损坏：目录表超出了文件末尾。");
    case ArchiveDamage::NamesPastEnd: return QStringLiteral("文件已损坏：文件名记录超出了文件末尾。");
    case ArchiveDamage::CountBeyondMemory: return QStringLiteral("条目数太多，本机内存不足以载入。");
    }
    return {};
}

QString SkipText(SkipReason reason)
{
    switch (reason) {
    case SkipReason::ParentComponent: return QStringLiteral("名称含有“..”，会写到导出目录之外");
    case SkipReason::NoFileName: return QStringLiteral("名称中没有文件名");
    case SkipReason::DataOutsideFile: return QStringLiteral("数据超出了资源文件的范围");
    case SkipReason::DataEndsEarly: return QStringLiteral("资源文件在数据结束之前就结束了");
    case SkipReason::WouldOverwriteArchive: return QStringLiteral("会覆盖正在读取的资源文件本身");
    case SkipReason::NameTooLong: return QStringLiteral("路径中的名称太长，文件系统无法保存");
    case SkipReason::FileInTheWay: return QStringLiteral("需要建立文件夹的位置已有同名文件");
    case SkipReason::FolderInTheWay: return QStringLiteral("要写入文件的位置已有同名文件夹");
    case SkipReason::SymbolicLinkInPath: return QStringLiteral("路径经过符号链接，不会跟随");
    case SkipReason::NotCreated: return QStringLiteral("文件系统拒绝建立该文件或其文件夹");
    case SkipReason::AlreadyExists: return QStringLiteral("文件已存在，保留未动");
    case SkipReason::NameNotAllowed: return QStringLiteral("名称含有本系统不允许的字符或设备名");
    }
    return {};
}

}  // namespace

QString NotQovText(const AnalysisResult& result)
{
    if (result.Outcome == AnalysisOutcome::Damaged)
        return kTextNotQov + "\n" + DamageText(result.Damage);
    return kTextNotQov;
}

QString AnalysedText(const AnalysisResult& result)
{
    if (result.DamagedEntries == 0)
        return kTextAnalysed;
    return kTextAnalysed + "\n"
        + QStringLiteral("其中 %1 个条目的数据超出了文件范围，导出时将跳过它们。").arg(result.DamagedEntries);
}

namespace {

// The lines naming what an export left out, at most kReportedEntries of them.
QString SkippedLines(const ExportReport& report)
{
    QString text = QStringLiteral("有 %1 个条目没有导出：").arg(report.Skipped.size());
    const int shown = std::min<int>(int(report.Skipped.size()), kReportedEntries);
    for (int i = 0; i < shown; ++i) {
        const SkippedEntry& s = report.Skipped[size_t(i)];
        // A name is one line whatever control characters it holds.
        const QString name = QString::fromStdString(EscapeControls(s.Name, false));
        text += "\n" + QStringLiteral("“%1”：%2").arg(name, SkipText(s.Reason));
    }
    if (int(report.Skipped.size()) > shown)
        text += "\n" + QStringLiteral("……另有 %1 个未列出。").arg(int(report.Skipped.size()) - shown);
    return text;
}

}  // namespace

QString ExportedText(const ExportReport& report)
{
    if (report.Skipped.empty())
        return kTextExported;
    return kTextExported + "\n" + SkippedLines(report);
}

QString ExportFailedText(const QString& error, const ExportReport& report)
{
    QString text = error + "\n" + QStringLiteral("导出已停止，已处理 %1 个条目。").arg(report.Handled);
    if (!report.Skipped.empty())
        text += "\n" + SkippedLines(report);
    return text;
}

QString ArchiveChangedText()
{
    return kTextAnalyseFirst + "\n" + QStringLiteral("资源文件在分析之后已经改变。");
}

}  // namespace qov
