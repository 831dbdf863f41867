// Filtering the 300 presets for one keystroke and redrawing the whole list,
// beside an empty redraw of the same widget in the same run (offscreen). The
// goal is well under one frame (16 ms) per keystroke.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "Views/Editor/presetlist/PresetListLogic.h"
#include "Views/Editor/presetlist/PresetRowsView.h"
#include "usb_tools/testing/BenchArgs.h"

namespace {
// The mean time of one call in milliseconds: 200 runs taking 400,000,000 ns are 400 ms in total,
// so 2 ms each.
double perRunMs(int runs, const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < runs; ++i)
        fn();
    return static_cast<double>(t.nsecsElapsed()) / 1e6 / runs;
}
} // namespace

int main(int argc, char** argv)
{
    vnbench::readArgs(argc, argv,
                      {"preset_list_bench",
                       "Filtering the 300 presets and redrawing the list per keystroke, against an empty\n"
                       "redraw of the same widget (goal: under 16 ms).\n",
                       {}});
    // Qt chooses its platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<VNPresetListModel> list;
    for (int i = 0; i < 300; ++i) {
        VNPresetListModel m;
        m.id = i;
        m.name = QStringLiteral("Preset %1 Drive").arg(i);
        list.append(m);
    }
    PresetRowsView view(true);
    view.resize(246, 600);
    // The list is captured by reference and read on each redraw, so it has to outlive the drawing
    // below.
    view.setLook([&](const PresetLine& l) {
        PresetLineLook look;
        look.label = QStringLiteral("P01-1");
        look.name = list.value(l.index).name;
        return look;
    });
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    // The first six strings begin every name, so all 300 rows stay. "preset 1" leaves 111 rows (1,
    // 10 to 19, 100 to 199) and "preset 12" leaves 11.
    const QStringList typed = {"p", "pr", "pre", "pres", "prese", "preset", "preset 1", "preset 12"};
    const int runs = 200;

    // One run covers all eight strings, hence the division by their number to get the cost of one
    // keystroke.
    double filterMs = perRunMs(runs, [&] {
        for (const QString& t : typed)
            (void)PresetRowMap::build(list, t);
    }) / typed.size();

    auto setLines = [&](const QString& search) {
        const PresetRowMap map = PresetRowMap::build(list, search);
        QList<PresetLine> lines;
        for (int p = 0; p < map.size(); ++p)
            lines.append({false, -1, map.indexAt(p), p});
        view.setLines(lines);
    };
    double keystrokeMs = perRunMs(runs, [&] {
        for (const QString& t : typed) {
            setLines(t);
            view.render(&target);
        }
    }) / typed.size();

    // The same widget without lines gives the fixed cost of a redraw, to set beside the full one.
    view.setLines({});
    double emptyMs = perRunMs(runs, [&] { view.render(&target); });
    // An empty search brings all 300 rows back before the full redraw is timed.
    setLines(QString());
    double fullMs = perRunMs(runs, [&] { view.render(&target); });

    std::printf("filter 300 entries per keystroke: %.3f ms\n", filterMs);
    std::printf("filter + lines + redraw per keystroke: %.3f ms\n", keystrokeMs);
    std::printf("full list redraw: %.3f ms\n", fullMs);
    std::printf("empty redraw (same widget): %.3f ms\n", emptyMs);
    std::printf("frame budget 16 ms: %s\n", keystrokeMs < 16.0 && fullMs < 16.0 ? "met" : "MISSED");
    // Both measurements have to stay below the budget; a miss also shows in the exit code, so a
    // script can notice it.
    return keystrokeMs < 16.0 && fullMs < 16.0 ? 0 : 1;
}
