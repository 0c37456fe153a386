// The owner-painted progress bar: a track picture stretched over the control and the left part of
// a fill picture, as wide as the position's share of the range.
#pragma once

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

    int pos() const { return m_nPos; }
    int lower() const { return m_nLower; }
    int upper() const { return m_nUpper; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strBackImage;
    QString m_strForeImage;
    int m_nPos = 0;
    int m_nLower = 0;
    int m_nUpper = 0;
};

} // namespace heyu
