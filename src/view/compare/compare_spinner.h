#pragma once

#include <QWidget>

// A small turning arc while a comparison runs.
class CompareSpinner : public QWidget
{
public:
    explicit CompareSpinner(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_angle = 0;
};
