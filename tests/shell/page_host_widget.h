// A stand-in for the main window when a page is tested alone: a 460 x 302 widget whose message
// handle records everything the page sends or posts to its host.
#pragma once

#include "message_recorder.h"
#include "ui/ibuild.h"

#include <QWidget>

namespace heyu::test {

struct PageHostWidget {
    PageHostWidget() {
        widget.resize(460, 302);
        SetWindowHandle(&widget, recorder.handle());
    }
    MessageRecorder recorder;
    QWidget widget;
};

} // namespace heyu::test
