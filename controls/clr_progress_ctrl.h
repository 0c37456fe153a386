// The owner-painted progress bar: a track picture stretched over the control's client area and the
// left part of a fill picture, as wide as the position's share of the range. A bordered bar keeps a
// one-pixel frame around its client area, as the window system draws one around a bordered window.
#pragma once

#include <QRect>
#include <QRgb>
#include <QString>
#include <QWidget>

namespace heyu {

class ClrProgressCtrl : public QWidget {
    Q_OBJECT
public:
    explicit ClrProgressCtrl(QWidget* parent = nullptr);

    void SetImages(const QString& backImage, const QString& foreImage);
    void SetRange(int lower, int upper); // no repaint; the position is not touched
    void SetPos(int pos);                // stores min(pos, upper); repaint
    void SetBorder(bool border);         // a one-pixel frame around the client area; repaint

    // The frame's colour: the plain one-pixel border that Windows draws around a bordered window
    // (WS_BORDER) in the system's window-frame colour, COLOR_WINDOWFRAME, RGB 100, 100, 100.
    static constexpr QRgb kFrameColor = 0xFF646464;

    int pos() const { return m_nPos; }
    int lower() const { return m_nLower; }
    int upper() const { return m_nUpper; }
    bool hasBorder() const { return m_bBorder; }
    // The area the bar paints: the whole control, or inside the frame of a bordered one.
    QRect clientRect() const { return contentsRect(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The track and the fill inside the frame; nothing for an invalid range.
    void PaintBar();

    bool m_bFreshlyShown = false;

    QString m_strBackImage;
    QString m_strForeImage;
    int m_nPos = 0;
    int m_nLower = 0;
    int m_nUpper = 0;
    bool m_bBorder = false;
};

} // namespace heyu
