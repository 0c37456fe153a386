#include "controls/clr_progress_ctrl.h"

#include "controls/clr_accessible.h"
#include "controls/skin_paint.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace heyu {

ClrProgressCtrl::ClrProgressCtrl(QWidget* parent) : QWidget(parent) {
    // Repaints never erase: what a paint leaves undrawn (all of it, for an invalid range) keeps
    // what was shown there before.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Screen readers see a progress bar with its value, not a plain widget.
    InstallClrAccessibility();
}

void ClrProgressCtrl::SetImages(const QString& backImage, const QString& foreImage) {
    m_strBackImage = backImage;
    m_strForeImage = foreImage;
    update();
}

void ClrProgressCtrl::SetRange(int lower, int upper) {
    // Callers follow with SetPos, which repaints once for both.
    m_nLower = lower;
    m_nUpper = upper;
}

void ClrProgressCtrl::SetPos(int pos) {
    m_nPos = std::min(pos, m_nUpper);
    update();
}

void ClrProgressCtrl::SetBorder(bool border) {
    m_bBorder = border;
    setContentsMargins(border ? QMargins(1, 1, 1, 1) : QMargins());
    update();
}

void ClrProgressCtrl::showEvent(QShowEvent* event) {
    m_bFreshlyShown = true;
    QWidget::showEvent(event);
}

void ClrProgressCtrl::paintEvent(QPaintEvent*) {
    // Repaints keep what they do not draw, but the first paint after the bar appears must not keep
    // what another page left in the window's surface there (device pixels that neither the frame
    // nor the bar covers at a fractional ratio, or all of it for an invalid range): it starts from
    // the page's background.
    if (m_bFreshlyShown) {
        m_bFreshlyShown = false;
        QPainter background(this);
        const QWidget* page = parentWidget();
        background.fillRect(rect(), (page ? page : this)->palette().color(QPalette::Window));
    }
    PaintBar();
    // The frame belongs to the window, not to the bar's own picture: it is there whatever the range.
    // It comes last: at a fractional device pixel ratio the bar's last device row reaches into the
    // frame's, and would cover it.
    if (m_bBorder) {
        QPainter frame(this);
        frame.setPen(QColor::fromRgb(kFrameColor));
        frame.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void ClrProgressCtrl::PaintBar() {
    if (m_nUpper <= 0 || m_nUpper <= m_nLower)
        return;
    const QRect client = clientRect();
    const int w = client.width();
    const int h = client.height();
    if (w <= 0 || h <= 0)
        return;

    // Composed off-screen and drawn in one step. A track that cannot be loaded leaves the bitmap
    // as a new one starts: black.
    const qreal dpr = devicePixelRatioF();
    QImage canvas(QSize(qCeil(w * dpr), qCeil(h * dpr)), QImage::Format_RGB32);
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        const QImage track = LoadSkinPicture(m_strBackImage, dpr);
        if (!track.isNull())
            p.drawImage(QPoint(0, 0), StretchedPart(track, track.rect(), canvas.size(), dpr));

        // The lower bound plays no part in the share, as the installer's ranges all start at 0.
        const float share = static_cast<float>(static_cast<double>(m_nPos) / m_nUpper * w);
        const int fill = static_cast<int>(share);
        const QImage fore = LoadSkinPicture(m_strForeImage, dpr);
        if (!fore.isNull() && fill > 0) {
            // The left `fill` columns, 1:1 in width and stretched to the control's height; a
            // picture with twice the pixels gives twice as many columns for the same width.
            const qreal ratio = fore.devicePixelRatio();
            const QRect source(0, 0, std::min(qRound(fill * ratio), fore.width()), fore.height());
            const QSize size(qRound(source.width() * dpr / ratio), canvas.height());
            p.drawImage(QPoint(0, 0), StretchedPart(fore, source, size, dpr));
        }
    }
    QPainter screen(this);
    screen.setClipRect(client);
    screen.drawImage(client.topLeft(), canvas);
}

} // namespace heyu
