#pragma once
// The window's own texts, and the messages it puts together from results.

#include <QString>

namespace qov {

struct AnalysisResult;
struct ExportReport;

inline const QString kTitle = QStringLiteral("QOV资源文件解包器");
inline const QString kTextWhichFile = QStringLiteral("你想分析哪个文件？");
inline const QString kTextNotQov = QStringLiteral("这不是一个有效的QOV文件！");
inline const QString kTextAnalysed = QStringLiteral("文件分析完毕");
inline const QString kTextBoxesEmpty = QStringLiteral("“资源文件”和“导出目录”不能为空！");
inline const QString kTextNoExportDir = QStringLiteral("没有有效的“导出目录”！");
inline const QString kTextAnalyseFirst = QStringLiteral("请先点击“分析”按钮，对资源文件进行分析");
inline const QString kTextExported = QStringLiteral("导出完毕！");
inline const QString kTextChooseExportDir = QStringLiteral("请选择导出目录");
inline const QString kTextReallyQuit = QStringLiteral("是否真的要退出？");
inline const QString kCaptionNotice = QStringLiteral("提示");
inline const QString kTextSelectFirst = QStringLiteral("请先在列表中选中要导出的文件或文件夹。");

// How many entries an export report names one by one.
inline constexpr int kReportedEntries = 10;

// "not a valid QOV file", with a line on what is damaged when it is one.
QString NotQovText(const AnalysisResult& result);
// "analysis finished", with a line on entries whose data is outside the file.
QString AnalysedText(const AnalysisResult& result);
// "export finished", with what was not written and why.
QString ExportedText(const ExportReport& report);
// The error that ended an export, with what was left out before it.
QString ExportFailedText(const QString& error, const ExportReport& report);
// "analyse first", with the reason that the archive changed since.
QString ArchiveChangedText();

}  // namespace qov
