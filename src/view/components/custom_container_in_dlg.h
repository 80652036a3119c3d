#pragma once

#include "view/components/component_support.h"

#include <QMargins>
#include <QWidget>
#include <optional>

// The rounded panel that holds a dialog's main content: surface bright, corner radius 10, the
// given width and height (each taking the available space when absent) and inner margin.
class CustomContainerInDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CustomContainerInDlg(QWidget* child, std::optional<int> width = std::nullopt,
                                  std::optional<int> height = std::nullopt,
                                  std::optional<QMargins> margin = std::nullopt, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child = nullptr;
};
