/*
 * Asks the compositor through external programs: swaymsg for queries and commands, grim for
 * pictures, with the answers read from their standard output. Window lookup, output layout and
 * commands share one helper that returns parsed JSON; when its run fails they get an empty
 * document and report no window, an empty rectangle or false. No state is kept between calls, so
 * each one asks afresh. The pointer player needs the output layout first, since its helper program
 * is given that extent before the steps.
 */
#include "compositor.h"

#include "test_env.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace heyu::test {
namespace {

QJsonDocument Swaymsg(const QStringList& args) {
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-r")} + args);
    // The exit code is not checked, so JSON printed by a run that ended with an error code is
    // still parsed.
    if (!swaymsg.waitForFinished(10000) || swaymsg.exitStatus() != QProcess::NormalExit)
        return {};
    return QJsonDocument::fromJson(swaymsg.readAllStandardOutput());
}

// Depth-first search in which the first match wins; the pid test keeps out a window of another
// process with the same title.
std::optional<PlacedWindow> Find(const QJsonObject& node, const QString& title) {
    if (node.value("pid").toInteger() == QCoreApplication::applicationPid() &&
        node.value("name").toString() == title) {
        // Where the compositor put the window's area, and the size the window's surface itself
        // has: a window that keeps its size stays smaller than an area the compositor asked for.
        const QJsonObject rect = node.value("rect").toObject();
        const QJsonObject inner = node.value("window_rect").toObject();
        const QJsonObject surface = node.value("geometry").toObject();
        PlacedWindow placed;
        // The inner offset is relative to the container: a rect at 100,50 with a window_rect at
        // 2,20 puts the content at 102,70.
        placed.content = QRect(rect.value("x").toInt() + inner.value("x").toInt(),
                               rect.value("y").toInt() + inner.value("y").toInt(),
                               surface.value("width").toInt(), surface.value("height").toInt());
        placed.floating = node.value("type").toString() == "floating_con";
        placed.visible = node.value("visible").toBool();
        return placed;
    }
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(children).toArray())
            if (auto found = Find(child.toObject(), title))
                return found;
    return std::nullopt;
}

} // namespace

bool OnSway() {
    return QGuiApplication::platformName() == QStringLiteral("wayland") &&
           qEnvironmentVariableIsSet("SWAYSOCK");
}

bool MinimisedStateKnown() {
    return QGuiApplication::platformName() != QStringLiteral("wayland");
}

std::optional<PlacedWindow> PlacedByCompositor(const QString& title) {
    std::optional<PlacedWindow> placed;
    // Each try overwrites the result, so running out of time leaves it empty.
    WaitFor([&] { return (placed = Find(Swaymsg({"-t", "get_tree"}).object(), title)).has_value(); }, 5000);
    return placed;
}

QRect OutputLayout() {
    QRect layout;
    for (const QJsonValue output : Swaymsg({"-t", "get_outputs"}).array()) {
        const QJsonObject rect = output.toObject().value("rect").toObject();
        // Uniting with the initial null rectangle yields the first output; 1920x1080 at 0,0 and
        // 1280x720 at 1920,0 give 3200x1080.
        layout |= QRect(rect.value("x").toInt(), rect.value("y").toInt(), rect.value("width").toInt(),
                        rect.value("height").toInt());
    }
    return layout;
}

QImage CompositorShot(const QRect& area) {
    QProcess grim;
    const QString geometry =
        QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    // The final "-" makes grim write the PNG to standard output.
    grim.start(QStringLiteral("grim"), {QStringLiteral("-g"), geometry, QStringLiteral("-t"),
                                        QStringLiteral("png"), QStringLiteral("-")});
    if (!grim.waitForFinished(10000) || grim.exitStatus() != QProcess::NormalExit || grim.exitCode() != 0)
        return {};
    return QImage::fromData(grim.readAllStandardOutput(), "PNG");
}

bool CompositorCommand(const QString& command) {
    const QJsonArray results = Swaymsg({command}).array();
    // Without this check a failed run would skip the loop and count as success.
    if (results.isEmpty())
        return false;
    for (const QJsonValue result : results)
        if (!result.toObject().value("success").toBool())
            return false;
    return true;
}

bool PlayPointer(const QStringList& steps) {
    const QRect layout = OutputLayout();
    if (layout.isEmpty())
        return false;
    QProcess pointer;
    pointer.setProcessChannelMode(QProcess::ForwardedChannels);
    // QRect's right() is x + width - 1, so a 3200 wide layout at 0 gives 3199 and needs the 1
    // added.
    pointer.start(QStringLiteral(HEYU_VIRTUAL_POINTER),
                  QStringList{QStringLiteral("%1x%2").arg(layout.right() + 1).arg(layout.bottom() + 1)} +
                      steps);
    // The window answers the pointer while it plays: a move the compositor starts needs the press
    // it was asked for to be still held.
    const bool ended = WaitFor([&] { return pointer.state() == QProcess::NotRunning; }, 30000);
    if (!ended) {
        pointer.kill();
        // Reaps the killed process before its QProcess is destroyed.
        pointer.waitForFinished();
    }
    return ended && pointer.exitStatus() == QProcess::NormalExit && pointer.exitCode() == 0;
}

} // namespace heyu::test
