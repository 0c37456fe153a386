#include "controls/clr_button.h"

#include "controls/clr_accessible.h"
#include "controls/skin_paint.h"
#include "platform/messages.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

namespace heyu {

ClrButton::ClrButton(QWidget* parent) : QPushButton(parent) {
    // Moves must arrive without a pressed button too: the first one after entering is the hover.
    setMouseTracking(true);
    // Without a tab stop the button never takes the focus, not even on a click.
    setFocusPolicy(Qt::NoFocus);
    InstallClrAccessibility();
}

ClrButton::~ClrButton() = default;

void ClrButton::SetCaption(const QString& caption) {
    m_strCaption = caption;
    repaint_();
    // The caption is what a screen reader reads, and a status line changes it as the run goes on.
    // (Qt sends the event only while a reader listens.)
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void ClrButton::SetTextColor(QRgb color) {
    m_crText = color;
    repaint_();
}

void ClrButton::SetTextAlign(int align) {
    m_nAlign = align;
    repaint_();
}

void ClrButton::SetImage(const QString& path, int frames) {
    m_strImage = path;
    m_nFrames = frames < 1 ? 1 : frames; // a strip has at least one frame; 0 would divide by zero
    repaint_();
}

void ClrButton::SetTabStop(bool tabStop) {
    m_bTabStop = tabStop;
    setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
    repaint_();
}

void ClrButton::SetTextLabel(QWidget* buddy) {
    m_bTextLabel = true;
    m_pBuddy = buddy;
}

void ClrButton::repaint_() {
    // The widget does not fill its background, so an update shows the parent under the new
    // picture: nothing is erased to a background colour first.
    update();
}

bool ClrButton::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        // The style's hover look would repaint at every move; the state machine below is the
        // only thing that decides when this button repaints.
        return true;
    default:
        return QPushButton::event(event);
    }
}

void ClrButton::paintEvent(QPaintEvent*) {
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;

    // The whole button is composed off-screen and then drawn in one step over the parent's
    // background, which shows through wherever the picture and the caption leave it.
    const qreal dpr = devicePixelRatioF();
    QImage canvas(QSize(qCeil(w * dpr), qCeil(h * dpr)), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (!m_strImage.isEmpty()) {
            // Decoded at every paint and dropped afterwards, so the file stays free to be rewritten.
            // On a screen of ratio 2 the strip with twice the pixels fills the canvas one to one.
            const QImage strip = LoadSkinPicture(m_strImage, dpr);
            if (!strip.isNull()) {
                const QRect source = FrameRect(strip.width(), strip.height(), m_nFrames, m_nState);
                p.drawImage(QPoint(0, 0), StretchedPart(strip, source, canvas.size(), dpr));
            }
        }
        if (!m_strCaption.isEmpty()) {
            p.setFont(CaptionFont(kFontSize, kFontStyle));
            p.setPen(CaptionColor(m_crText));
            p.drawText(QRectF(0, 0, w, h),
                       HorizontalAlignment(m_nAlign) | VerticalAlignment(kLineAlign) | Qt::TextWordWrap,
                       m_strCaption);
        }
    }

    QPainter screen(this);
    screen.drawImage(QPoint(0, 0), canvas);

    // The focus rectangle shows once the keyboard has moved the focus in this window (Tab or
    // Backtab), as focus cues do on the desktop: a click, or the page that takes over after
    // 立即安装, gives a button the focus without marking it.
    if (m_bTabStop && hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // The focus rectangle: dotted, inverting what lies under it, 3 pixels in from the edges,
        // drawn over the composed picture.
        QPen dots(Qt::white, 0, Qt::CustomDashLine);
        dots.setDashPattern({1, 1});
        screen.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        screen.setPen(dots);
        screen.setBrush(Qt::NoBrush);
        screen.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}

void ClrButton::mouseMoveEvent(QMouseEvent* event) {
    if (m_bTrackLeave) {
        m_bTrackLeave = 0;
        m_nState = Hover;
        repaint_();
    } else if (!rect().contains(event->position().toPoint())) {
        // A move outside reaches this button only while it holds the mouse for a press: the
        // pointer has left, and that ends the hover as a leave would.
        OnMouseLeave();
    }
    QPushButton::mouseMoveEvent(event);
}

void ClrButton::leaveEvent(QEvent* event) {
    // A leave counts only while one is awaited (after the move that began the hover); the one the
    // window system sends after a press released outside finds the hover already ended.
    if (!m_bTrackLeave)
        OnMouseLeave();
    QPushButton::leaveEvent(event);
}

void ClrButton::OnMouseLeave() {
    m_bTrackLeave = 1;
    m_nState = Normal;
    repaint_(); // a press in progress stays in progress
}

void ClrButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bPressed = 1;
        m_nState = Pressed;
        if (m_bTabStop)
            setFocus(Qt::MouseFocusReason);
        repaint_();
    }
    QPushButton::mousePressEvent(event);
}

void ClrButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_bPressed) {
        m_nState = Hover;
        repaint_();
        if (QWidget* parent = parentWidget())
            QCoreApplication::postEvent(parent, new WindowMessageEvent(WM_CLRBUTTON_CLICKED, m_nCtrlId, 0));
        m_bPressed = 0;
    }
    // The push button's own click follows only for a release over the button.
    QPushButton::mouseReleaseEvent(event);
}

void ClrButton::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    repaint_();
}

void ClrButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    repaint_();
}

void ClrButton::keyPressEvent(QKeyEvent* event) {
    // Space presses the button as in any push button; Enter does too, outside a dialog box as well.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_bTabStop && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace heyu
