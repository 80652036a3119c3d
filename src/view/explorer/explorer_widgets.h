#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A turning arc, the explorer's progress indicator. It only turns while shown.
class ProgressSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressSpinner(int diameter, qreal lineWidth = 3, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    qreal m_lineWidth;
    int m_angle = 0;
    QTimer* m_timer = nullptr;
};

// Shows `text` on red at the bottom of `host`'s window for `ms` milliseconds.
void showErrorSnackBar(QWidget* host, const QString& text, int ms = 5000);

// Paints the spinner's arc into a rectangle (for rows that draw their own).
void paintSpinnerArc(class QPainter& painter, const QRectF& rect, qreal lineWidth, const QColor& color,
                     int angle);
