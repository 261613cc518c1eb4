// qov-preview-bench [WORKDIR]
// Previews pictures made to hurt a decoder, and large sound ones, in the Qt
// window (offscreen), one at a time, and prints for each
//   name  result  decode_ms  answer_ms  peak_mib
// decode_ms: from the preview asked for to the picture (or its problem)
// shown; answer_ms: the longest the window's event loop went without
// running a 5 ms timer meanwhile (how long a click would have waited);
// peak_mib: the window's peak memory while previewing it (the peak is set
// back before each).

#include "archive/Writer.h"
#include "bench/SilentDialogs.h"
#include "platform/qt/Application.h"
#include "tests/support/Pictures.h"
#include "ui/Texts.h"
#include "ui/qt/PreviewWindow.h"
#include "ui/qt/QtForm1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace qov;
using namespace qov::test;

namespace {

using bench::SilentDialogs;

// Peak resident memory of this process, in MiB; set back to the present.
long PeakMib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return -1;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    const std::string work = argc > 1 ? argv[1] : "/tmp";
    struct Picture {
        const char* name;
        std::string data;
    };
    // A sound 4096 × 4096 PNG: rows of zeros, deflated as a bomb is.
    const std::vector<Picture> pictures = {
        {"huffman-overflow.jpg", JpegHuffmanOverflow()},
        {"scans-1000.jpg", JpegOfManyScans(1000, 4096)},
        {"scans-100-4096.jpg", JpegOfManyScans(100, 4096)},
        {"inflate-bomb-1x1.png", PngBomb(1, 1, 8, size_t(2) << 20)},
        {"16bit-8192.png", PngBomb(8192, 8192, 16, size_t(2) << 20)},
        {"zeros-4096.png", PngBomb(4096, 4096, 8, size_t(1) << 20)},
        {"dds-8192.dds", DdsHeader("DXT1", 8192, 8192) + std::string(size_t(8192 / 4) * (8192 / 4) * 8, '\x55')},
    };
    std::vector<TPackEntry> entries;
    for (const Picture& p : pictures) {
        TPackEntry e;
        e.Name = p.name;
        e.Data = p.data;
        entries.push_back(std::move(e));
    }
    const std::string archive = work + "/preview-bench.qov";
    WriteArchive(archive, 0x1234, entries);

    SilentDialogs dialogs;
    TQtForm1 form(dialogs);
    form.show();
    form.Edit1->setText(QString::fromStdString(archive));
    form.Form().Button3Click();

    std::printf("%-22s %-10s %10s %10s %9s\n", "picture", "result", "decode_ms", "answer_ms", "peak_mib");
    for (const Picture& p : pictures) {
        form.Form().FindStep(p.name, true);
        ResetPeak();
        QElapsedTimer clock;
        clock.start();
        form.Form().PreviewClick();
        const auto shown = [&] {
            TQtPreview* preview = form.Preview;
            return preview
                   && (preview->Content->currentWidget() != preview->Problem
                       || preview->Problem->text() != QString::fromStdString(kPreviewDecoding));
        };
        qint64 last = clock.elapsed();
        qint64 longest = last;  // the preview's own start counts too
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        tick.start(5);
        while (!shown() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const qint64 decoded = clock.elapsed();
        tick.stop();
        const QString widget = form.Preview->Content->currentWidget()->objectName();
        const char* result = widget == "PreviewImage" ? "shown" : "refused";
        std::printf("%-22s %-10s %10lld %10lld %9ld\n", p.name, result, static_cast<long long>(decoded),
                    static_cast<long long>(longest), PeakMib());
        form.Preview->close();
        QCoreApplication::processEvents();
    }
    std::remove(archive.c_str());
    return 0;
}
