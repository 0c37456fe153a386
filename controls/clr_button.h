// The owner-painted push button behind every button and text label of the installer: the parent's
// background, one frame of a picture strip chosen by the pointer's state, and a caption.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QRgb>
#include <QString>

namespace heyu {

class ClrButton : public QPushButton {
    Q_OBJECT
public:
    enum ButtonState { Normal = 0, Hover = 1, Pressed = 2 };

    explicit ClrButton(QWidget* parent = nullptr);
    ~ClrButton() override;

    void SetCaption(const QString& caption);
    void SetTextColor(QRgb color);
    void SetTextAlign(int align);                   // 0 left, 1 centre, 2 right
    void SetImage(const QString& path, int frames); // frames < 1 counts as 1

    // The dialog control id, sent as wParam of WM_CLRBUTTON_CLICKED. Owners set it from their
    // control tables; 0 until then.
    void SetCtrlId(int id) { m_nCtrlId = id; }
    int ctrlId() const { return m_nCtrlId; }

    // The tab-stop style: with it the button takes the keyboard focus when pressed, by Tab too,
    // shows a focus rectangle while it has the focus, and Space or Enter press it; without it (the
    // default) it never takes the focus.
    void SetTabStop(bool tabStop);
    bool tabStop() const { return m_bTabStop; }

    // A text label rather than a button: assistive technology reads it as static text named by its
    // caption, labelling `buddy` when one is given (the field it names).
    void SetTextLabel(QWidget* buddy = nullptr);
    bool isTextLabel() const { return m_bTextLabel; }
    QWidget* buddy() const { return m_pBuddy; }

    int state() const { return m_nState; }
    QString caption() const { return m_strCaption; }
    QRgb textColor() const { return m_crText; }
    int textAlign() const { return m_nAlign; }
    QString image() const { return m_strImage; }
    int frames() const { return m_nFrames; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The caption is always 9 points, regular, centred vertically.
    static constexpr int kFontSize = 9;
    static constexpr int kFontStyle = 0;
    static constexpr int kLineAlign = 1;

    void repaint_(); // update() without erase
    void OnMouseLeave();

    int m_nState = Normal;
    int m_bTrackLeave = 1;
    int m_bPressed = 0;
    int m_nAlign = 1;
    int m_nFrames = 3;
    QRgb m_crText = qRgb(159, 239, 255);
    QString m_strImage;
    QString m_strCaption;
    int m_nCtrlId = 0;
    bool m_bTabStop = false;
    bool m_bTextLabel = false;
    QPointer<QWidget> m_pBuddy;
};

} // namespace heyu
